// The WebAssembly core as the page's script sees it: typed calls on the functions that
// page_exports.cpp exports. Each C name is `tarvel_` and the method's name in snake case, so it is
// written once, here. Plain calls return at once; the others talk to the repeater and suspend
// (Asyncify), so they return promises. What the page draws comes as JSON: its fixed facts once,
// how each operation ended as its result, and the session's state in one snapshot after each.

/**
 * The core's numbers the script tells apart, and what never changes while the page is open.
 * @typedef {object} CoreFacts
 * @property {number} progressRange
 * @property {number} progressPosition
 * @property {number} failureLineLost
 * @property {number} imageForeign  the ImageProblem of an image that looks like another file
 * @property {number} slotCount
 * @property {number} counterCount
 * @property {string[]} counterLabels
 * @property {string} carriedName  "the carried image v1.3"
 * @property {number} carriedBytes
 * @property {string} about  "Tarvel 1.3.0, build 1a2b3c4 of 2026-12-16"
 * @property {number} manifestBytes  the most of a chosen manifest's file that the page reads
 */

/**
 * The session as the page draws it.
 * @typedef {object} CoreState
 * @property {boolean} connected
 * @property {boolean} canSave  every slot loaded, set or defaulted: Save may write
 * @property {string} version  "Version 1.3"
 * @property {string[]} slots  each slot's text
 * @property {boolean[]} listen  the two listen boxes
 * @property {string[]} counters  unsigned 32-bit decimals
 * @property {CounterStep[]} changes  each counter's change since the last read of this
 *   connection, by the core's counter model; empty after the connection's first read
 * @property {boolean} restarted  the repeater restarted between the reads: changes count from zero
 * @property {ReadingLine[]} reading  what the changes say of both buses, a line each
 */

/**
 * @typedef {object} CounterStep
 * @property {number} change  past the 32-bit wrap; from zero after a restart
 * @property {string} rate  per second, "812.500"
 * @property {boolean} rising
 * @property {boolean} trouble  an error, bus-off or warning counter that rose
 * @property {boolean} wrapped  it passed 2^32 - 1 and went on from 0
 */

/**
 * @typedef {object} ReadingLine
 * @property {string} text  "CAN1: trouble: 48 errors (4.8/s), nothing received; likely ..."
 * @property {string} verdict  "quiet", "healthy", "trouble" or "restarted"
 */

/**
 * How an operation ended.
 * @typedef {object} CoreResult
 * @property {boolean} ok
 * @property {string} text  what the page shows beside the control: on success Save's text, else
 *   ''; on failure what happened ('' where the page has nothing to say)
 * @property {LinkFault | null} fault  how the exchange that failed ended, null when none did
 */

/**
 * How a failed exchange with the repeater ended.
 * @typedef {object} LinkFault
 * @property {number} failure  a Failure (facts.failureLineLost: the port has gone)
 * @property {number} code  the reply code that came, the system's error code, or how many times
 *   a stopped request went out
 * @property {string} reason  the system's text of a lost line, where it gave one
 * @property {number} bytes  how many bytes came in a garbled exchange
 */

/**
 * How an update ended.
 * @typedef {object} UpdateFields
 * @property {number} outcome  a CheckedUpdateOutcome
 * @property {boolean} written  the repeater took the whole image
 * @property {boolean} succeeded  and all went well, the version after included
 * @property {string} status  "Update complete", "Update failed"; '' when nothing was written
 * @property {string} stoppedAt  "Stopped at 37 %, 5,120 of 13,597 bytes"; '' unless a transfer stopped
 * @property {boolean} versionRead  the state's version is the one read after the update
 * @property {'write' | 'same' | 'downgrade' | ''} step  what a dry run found an update would do:
 *   write, or leave alone a repeater on the manifest's version ('same') or on a newer one
 *   ('downgrade'); '' when it would do neither (the image refused, the version not read)
 * @property {string} versionBefore  "1.3" as read before, '' when not read
 * @property {string} imageVersion  "1.4", the manifest's version; '' without a manifest
 * @typedef {CoreResult & UpdateFields} UpdateEnding
 */

/**
 * The picked image checked as the update checks it: ok when accepted, else the refusal as the
 * page says it ("... Nothing was sent.").
 * @typedef {object} ImageCheckFields
 * @property {number} verdict  the ImageProblem that refused it, -1 when accepted
 *   (facts.imageForeign: it looks like another file)
 * @property {string} question  for facts.imageForeign: what it looks like and how to make a raw
 *   image, to ask whether to write it anyway; '' otherwise
 * @typedef {CoreResult & ImageCheckFields} ImageCheck
 */

/**
 * A chosen manifest as the core read it: ok with the panel's summary of it as the text, else why
 * the file is no manifest.
 * @typedef {object} ManifestFields
 * @property {string} version  "1.4"; '' when not taken
 * @property {string} image  the image's file name that it names; '' when not taken
 * @typedef {CoreResult & ManifestFields} ManifestTaken
 */

/**
 * @typedef {object} RateEntry
 * @property {string} text  "1000 Kbps"
 * @property {string} note  "exact" or "up to +0.840 %"
 */

/**
 * One timing as the picker lists and draws it, judged against the picker's bus.
 * @typedef {object} PointEntry
 * @property {string} point  "75 %"
 * @property {string} real  "1000000.0 bit/s"
 * @property {string} error  "+0.000 %"
 * @property {string} codes  "2/2/7/3"
 * @property {number[]} quanta  sync and the three segments
 * @property {string} quantaText  "16 quanta of 62.5 ns: sync 1, prop 3, phase 1 8, phase 2 4"
 * @property {boolean} judged  false for a timing of no nominal rate
 * @property {string} tolerance  "±0.24 %"
 * @property {string} longest  "100.0 m", "none"
 * @property {boolean} suits
 * @property {string} verdict  "Suits this bus: ..." or "Does not suit this bus: ..."
 * @property {number} roundTrip  quanta the round trip takes
 */

/**
 * A timing the picker shows that need not be the table's entry: a slot's own codes, or the best
 * codes for a rate on the bus.
 * @typedef {object} ShownTimingFields
 * @property {boolean} shown  false when there is nothing to show (start-up zero codes)
 * @property {string} rate  "250 Kbps"
 * @property {number} position  rate * 1000 + point in the picker, -1 when the table lists neither
 * @property {boolean} tableEntry  the codes are the table's entry at that position
 * @property {string} tableCodes  the table's codes there, '' without a position
 * @property {number[]} codeValues  prescaler, seg_a, seg_b, seg_c
 * @typedef {PointEntry & ShownTimingFields} ShownTiming
 */

/** @param {string} name */
const cName = (name) => 'tarvel_' + name.replace(/[A-Z]/g, (c) => '_' + c.toLowerCase());

/**
 * The core's functions on the module that createTarvelCore() resolved with. Binding builds the
 * bit-rate table (the core's start).
 * @param {TarvelModule} module
 */
export function bindCore(module) {
  /**
   * @param {string} name
   * @param {'number' | 'string' | null} result
   * @param {number | ('number' | 'string')[]} [args]  how many numbers it takes, or the type of
   *   each argument
   * @returns {(...values: (number | string)[]) => any}
   */
  const plain = (name, result, args = 0) =>
    module.cwrap(cName(name), result, typeof args === 'number' ? Array(args).fill('number') : args);
  /** @param {string} name @param {number | ('number' | 'string')[]} [args] */
  const json = (name, args = 0) => {
    const text = plain(name, 'string', args);
    return (/** @type {(number | string)[]} */ ...values) => JSON.parse(text(...values));
  };
  /**
   * @param {string} name
   * @param {number} [args]
   * @returns {(...values: number[]) => Promise<any>} its result, parsed
   */
  const waits = (name, args = 0) => {
    const types = Array(args).fill('number');
    return async (...values) =>
      JSON.parse(await module.ccall(cName(name), 'string', types, values, {async: true}));
  };

  /** @type {number} */
  const rateCount = plain('start', 'number')();
  return {
    module,
    rateCount,
    /** @type {CoreFacts} */
    facts: json('facts')(),
    /** @type {() => CoreState} */
    state: json('state'),
    /** @type {() => RateEntry[]} */
    rates: json('rates'),
    /** @type {(rate: number) => PointEntry[]} */
    ratePoints: json('ratePoints', 1),
    /** @type {() => boolean[]} per rate: one of its sample points suits the bus */
    rateMarks: json('rateMarks'),
    /** @type {(slot: number) => ShownTiming} what the slot holds, whatever its codes */
    slotTiming: json('slotTiming', 1),
    /** @type {(rate: number) => ShownTiming} the best codes for the rate on the bus */
    bestCodes: json('bestCodes', 1),
    /**
     * The bus the picker judges against: mm, ps/m, ps, quanta, ppm. Not ok, with why, when it
     * cannot be taken: the bus before then stays.
     * @type {(lengthMm: number, cablePsPerM: number, nodePs: number, sjwTq: number,
     *   oscillatorPpm: number) => CoreResult}
     */
    setBus: json('setBus', 5),

    /** @type {(demo: number) => Promise<CoreResult>} ok when the port (or the Demo) opened */
    connect: waits('connect', 1),
    /** @type {() => Promise<void>} */
    disconnect: () => module.ccall(cName('disconnect'), null, [], [], {async: true}),
    /** @type {() => Promise<CoreResult>} */
    readVersion: waits('readVersion'),
    /** @type {() => Promise<CoreResult>} */
    readCounters: waits('readCounters'),
    /** @type {() => Promise<CoreResult>} */
    load: waits('load'),
    /** @type {() => Promise<CoreResult>} */
    save: waits('save'),
    /**
     * 1 for the picked image (with the manifest taken), 0 for the carried one; then 1 or 0 for
     * each: write an image that looks like another file, write into a repeater already on the
     * manifest's version, write a version older than the repeater's, only read and decide.
     * @type {(picked: number, writeForeign: number, rewriteSameVersion: number,
     *   allowDowngrade: number, dryRun: number) => Promise<UpdateEnding>}
     */
    update: waits('update', 5),

    /** @type {(slot: number, rate: number, point: number) => CoreResult} */
    setSlot: json('setSlot', 3),
    /**
     * @type {(slot: number, prescaler: number, segA: number, segB: number, segC: number) =>
     *   CoreResult}
     */
    setSlotCodes: json('setSlotCodes', 5),
    /** @type {() => void} */
    setDefault: plain('default', null),
    /** @type {(channel: number) => void} */
    clickListen: plain('clickListen', null, 1),

    /** @type {(bytes: number) => CoreResult} whether a file this size can be written, why not */
    imageProblem: json('imageProblem', 1),
    /**
     * Checks the picked image (sha256: its digest in hexadecimal, '' without a manifest).
     * @type {(sha256: string) => ImageCheck}
     */
    imageCheck: json('imageCheck', ['string']),
    /** @type {(bytes: number) => number} where a chosen manifest's bytes go in the core's memory */
    manifestBuffer: plain('manifestBuffer', 'number', 1),
    /**
     * Reads the manifest in the buffer (the file's name and size) for the picked image.
     * @type {(name: string, size: number) => ManifestTaken}
     */
    takeManifest: json('takeManifest', ['string', 'number']),
    /** @type {() => void} the picked image goes without a manifest again */
    dropManifest: plain('dropManifest', null),
    /** @type {(bytes: number) => number} where the picked image goes in the core's memory */
    imageBuffer: plain('imageBuffer', 'number', 1),
    /** @type {(picked: number) => string} "0x1A2B" */
    imageCrc: plain('imageCrc', 'string', 1),
    /** @type {(value: number) => string} 13597 as "13,597" */
    grouped: plain('grouped', 'string', 1),
    /** @type {(bytes: number) => string} "1 byte", "13,597 bytes" */
    byteCount: plain('byteCount', 'string', 1),
    /** @type {(offset: number, imageBytes: number) => number} */
    downloadPercent: plain('downloadPercent', 'number', 2),
    /** @type {() => string} the wire trace since the page opened */
    trace: plain('trace', 'string'),
  };
}

/** @typedef {ReturnType<typeof bindCore>} Core */
