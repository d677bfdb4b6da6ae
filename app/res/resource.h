// Resource ids of Tarvel.exe: shared by the resource script and the code.
#pragma once

// Dialog templates.
#define IDD_ABOUTBOX 100
#define IDD_TARVEL_DIALOG 102
#define IDD_BPS_SET 130

// Strings, icon, logo.
#define IDS_ABOUTBOX 101
#define IDR_MAINFRAME 128
#define IDB_LOGO 129

// System-menu command of the About item (the system reserves the low four bits).
#define IDM_ABOUTBOX 0x0010
// The standard Help command.
#define ID_HELP 0xE146

// Main window (dialog 102).
#define IDC_PORT_LIST 1000
#define IDC_OPEN 1001
#define IDC_SLOT_1 1002
#define IDC_SET_1 1003
#define IDC_CLOSE 1004
#define IDC_RESEARCH 1005
#define IDC_SLOT_2 1006
#define IDC_SET_2 1007
#define IDC_SLOT_3 1008
#define IDC_SET_3 1009
#define IDC_SLOT_4 1010
#define IDC_SET_4 1011
#define IDC_SLOT_5 1012
#define IDC_SET_5 1013
#define IDC_SLOT_6 1014
#define IDC_SET_6 1015
#define IDC_LOAD 1016
#define IDC_SAVE 1017
#define IDC_CAN0_TX_COUNT 1018
#define IDC_CAN0_RX_COUNT 1019
#define IDC_CAN0_ERROR_COUNT 1020
#define IDC_CAN0_BUS_OFF_COUNT 1021
#define IDC_CAN0_TX_WARNING_COUNT 1022
#define IDC_CAN0_RX_WARNING_COUNT 1023
#define IDC_READ_VERSION 1024
#define IDC_LOGO 1025
#define IDC_DEFAULT 1026
#define IDC_CAN1_TX_COUNT 1032
#define IDC_CAN1_RX_COUNT 1033
#define IDC_CAN1_ERROR_COUNT 1034
#define IDC_CAN1_BUS_OFF_COUNT 1035
#define IDC_CAN1_TX_WARNING_COUNT 1036
#define IDC_CAN1_RX_WARNING_COUNT 1037
#define IDC_READ_COUNTERS 1038
#define IDC_VERSION 1039
#define IDC_UPDATE 1040
#define IDC_CAN0_LISTEN 1041
#define IDC_CAN1_LISTEN 1042
#define IDC_PROGRESS 1044
#define IDC_STATUS 1045

// Bit-rate selection (dialog 130).
#define IDC_SAMPLE_POINT_LIST 1042
#define IDC_RATE_LIST 1043

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
