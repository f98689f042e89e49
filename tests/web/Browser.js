// tests/web/Browser.js: a headless Chromium driven over the DevTools protocol through a pipe
// (--remote-debugging-pipe: JSON messages separated by NUL bytes on file descriptors 3 and 4).
// Node's standard library only: nothing to fetch.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

// The program itself, past Debian's /usr/bin/chromium wrapper script (CHROMIUM overrides it).
const chromiumPath = process.env.CHROMIUM || '/usr/lib/chromium/chromium';

class Browser {
  // extraFlags: more command-line switches, e.g. '--autoplay-policy=no-user-gesture-required'.
  constructor(extraFlags = [], environment = process.env) {
    this.profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quillon-chromium-'));
    const flags = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-extensions', '--remote-debugging-pipe',
      `--user-data-dir=${this.profile}`, ...extraFlags, 'about:blank'];
    // Chromium's own temporary folders (its singleton lock) go inside the profile, which close()
    // removes, rather than into the system's.
    const temporary = path.join(this.profile, 'tmp');
    fs.mkdirSync(temporary);
    this.process = spawn(chromiumPath, flags,
      { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'], env: { ...environment, TMPDIR: temporary } });
    this.stderr = '';
    this.process.stderr.on('data', (data) => { this.stderr = (this.stderr + data).slice(-4000); });
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.buffer = Buffer.alloc(0);
    this.input = this.process.stdio[3];
    this.output = this.process.stdio[4];
    this.output.on('data', (data) => this.receive(data));
    this.exited = new Promise((resolve) => this.process.on('exit', resolve));
    this.process.on('exit', () => {
      for (const { reject } of this.pending.values()) reject(new Error(`chromium ended: ${this.stderr}`));
      this.pending.clear();
    });
  }

  receive(data) {
    this.buffer = Buffer.concat([this.buffer, data]);
    let end;
    while ((end = this.buffer.indexOf(0)) >= 0) {
      const message = JSON.parse(this.buffer.subarray(0, end).toString('utf8'));
      this.buffer = this.buffer.subarray(end + 1);
      if (message.id !== undefined && this.pending.has(message.id)) {
        const { resolve, reject } = this.pending.get(message.id);
        this.pending.delete(message.id);
        if (message.error) reject(new Error(`${message.error.message} ${message.error.data || ''}`));
        else resolve(message.result);
      } else if (message.method) {
        for (const listener of this.listeners) listener(message);
      }
    }
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.input.write(JSON.stringify(message) + '\0');
    });
  }

  // A new tab showing `url`; resolves to a Page once it has loaded.
  async open(url) {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId, targetId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    const loaded = page.waitForEvent('Page.loadEventFired');
    await page.send('Page.navigate', { url });
    await loaded;
    return page;
  }

  async close() {
    try {
      await Promise.race([this.send('Browser.close'), this.exited]);
    } catch (error) {
      // Already gone.
    }
    if (this.process.exitCode === null) this.process.kill('SIGKILL');
    await this.exited;
    // Helper processes may still be writing into the profile for a moment after the browser ends.
    try {
      fs.rmSync(this.profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    } catch (error) {
      console.error(`note: could not remove ${this.profile}: ${error.message}`);
    }
  }
}

class Page {
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
    this.consoleLines = [];
    this.exceptions = [];
    browser.listeners.push((message) => {
      if (message.sessionId !== sessionId) return;
      if (message.method === 'Runtime.consoleAPICalled') {
        this.consoleLines.push(message.params.args.map((arg) => arg.value).join(' '));
      } else if (message.method === 'Runtime.exceptionThrown') {
        this.exceptions.push(message.params.exceptionDetails.exception?.description ||
          message.params.exceptionDetails.text);
      }
    });
  }

  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }

  waitForEvent(method) {
    return new Promise((resolve) => {
      const listener = (message) => {
        if (message.sessionId === this.sessionId && message.method === method) {
          this.browser.listeners.splice(this.browser.listeners.indexOf(listener), 1);
          resolve(message.params);
        }
      };
      this.browser.listeners.push(listener);
    });
  }

  // The value of `expression` (awaited when a promise); throws the page's exception text.
  async evaluate(expression) {
    const reply = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (reply.exceptionDetails) {
      throw new Error(reply.exceptionDetails.exception?.description || reply.exceptionDetails.text);
    }
    return reply.result.value;
  }

  // Waits until `expression` is true, asking again whenever the page has had time to move on;
  // fails after `seconds`.
  async waitFor(expression, seconds) {
    const deadline = Date.now() + seconds * 1000;
    for (;;) {
      if (await this.evaluate(`Boolean(${expression})`)) return;
      if (Date.now() > deadline) {
        throw new Error(`not true after ${seconds} s: ${expression}; console: ${this.consoleLines.slice(-5).join(' | ')}; exceptions: ${this.exceptions.join(' | ')}`);
      }
      // One animation frame of the page between two looks.
      await this.evaluate('new Promise((resolve) => setTimeout(resolve, 20))');
    }
  }
}

module.exports = { Browser, chromiumPath };
