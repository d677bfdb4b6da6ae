// tarvel-sim as a child of a test: started on its own pseudo-terminal with a control channel,
// stopped with SIGTERM.
'use strict';

const {spawn} = require('node:child_process');
const net = require('node:net');
const readline = require('node:readline');
const paths = require('./paths');

class Sim {
  // Starts the simulator with extra arguments (--control 0 is added).
  static async start(args = []) {
    const sim = new Sim();
    sim.child = spawn(paths.sim(), ['--control', '0', ...args], {stdio: ['ignore', 'pipe', 'pipe']});
    sim.stderr = '';
    sim.child.stderr.on('data', (data) => { sim.stderr += data; });
    const lines = readline.createInterface({input: sim.child.stdout});
    const firstTwo = await new Promise((resolve, reject) => {
      const got = [];
      const timer = setTimeout(() => reject(new Error('tarvel-sim did not start: ' + sim.stderr)),
        10000);
      lines.on('line', (line) => {
        got.push(line);
        if (got.length === 2) {
          clearTimeout(timer);
          resolve(got);
        }
      });
      sim.child.on('exit', () => reject(new Error('tarvel-sim ended: ' + sim.stderr)));
    });
    sim.line = firstTwo[0];
    sim.control = await Sim.connectControl(Number(firstTwo[1]));
    return sim;
  }

  static connectControl(port) {
    return new Promise((resolve, reject) => {
      const socket = net.connect(port, '127.0.0.1', () => {
        const channel = {socket, lines: [], waiting: null};
        readline.createInterface({input: socket}).on('line', (line) => {
          channel.lines.push(line);
          if (channel.waiting) channel.waiting();
        });
        resolve(channel);
      });
      socket.on('error', reject);
    });
  }

  async nextLine() {
    const channel = this.control;
    while (channel.lines.length === 0) {
      await new Promise((resolve) => { channel.waiting = resolve; });
      channel.waiting = null;
    }
    return channel.lines.shift();
  }

  // One control command and its one-line answer.
  async command(text) {
    this.control.socket.write(text + '\n');
    return this.nextLine();
  }

  // A command whose answer is a list: "ok N", N lines, "end".
  async list(text) {
    const head = await this.command(text);
    const count = Number(head.replace(/^ok /, ''));
    if (!head.startsWith('ok ') || Number.isNaN(count)) throw new Error(text + ': ' + head);
    const items = [];
    for (let i = 0; i < count; ++i) items.push(await this.nextLine());
    const end = await this.nextLine();
    if (end !== 'end') throw new Error(text + ': no end but ' + end);
    return items;
  }

  async stop() {
    if (this.child.exitCode !== null) return;
    this.control.socket.destroy();
    const ended = new Promise((resolve) => this.child.on('exit', resolve));
    this.child.kill('SIGTERM');
    await ended;
  }
}

module.exports = {Sim};
