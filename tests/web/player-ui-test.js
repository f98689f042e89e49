// tests/web/player-ui-test.js: player.html used as a person uses it, in headless Chromium: a module
// picked in the file input (as the file chooser leaves it) shows its title, order count, length
// and instruments; the Play button and Space play and pause, and the shown order, row and time
// move only while playing; seeking by order moves the shown order; the rules can be switched; the
// WAV download is a RIFF/WAVE file whose samples equal quillon-play's render of the song played
// once by those rules; a dropped file opens, and a dropped file that is not a module is refused
// with an error while the open song stays. Chromium plays into its fake output when no sound
// server runs, at the speed of real sound, so no sound server is needed.
// usage: node player-ui-test.js SITE_DIR QUILLON_PLAY MODULE.xm SHORT_MODULE.xm
//   SHORT_MODULE.xm is dropped on the page and played to its end: a song of a few seconds
'use strict';
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Browser } = require('./Browser');
const { ServeFolder } = require('./Site');

const rate = 44100;

// What quillon-play -v says of a module and the song rendered once: { title, orders, length,
// instruments (as the page lists them), samples (raw 16-bit stereo) }.
function Native(play, module, rules) {
  const run = spawnSync(play, ['-v', module, '--replay', rules, '-o', '-'],
    { maxBuffer: 1 << 30 });
  if (run.status !== 0) throw new Error(`quillon-play ${module}: ${run.stderr}`);
  const lines = run.stderr.toString('latin1').split('\n');
  const field = (pattern) => {
    for (const line of lines) {
      const match = line.match(pattern);
      if (match) return match[1];
    }
    throw new Error(`quillon-play -v ${module}: no ${pattern}`);
  };
  const instruments = lines.filter((line) => /: instrument +\d+ "/.test(line)).map((line) => {
    const names = [...line.matchAll(/"([^"]*)"/g)].map((match) => match[1]);
    const samples = names.slice(1).filter(Boolean);
    return names[0] + (samples.length > 0 ? `  [${samples.join(', ')}]` : '');
  });
  const title = field(/: title "(.*)"$/);
  return { title: title || '(no title)', orders: Number(field(/ (\d+) order positions/)),
    length: field(/: length (\d+:\d\d)$/), instruments, samples: run.stdout };
}

function Check(condition, text) {
  if (!condition) throw new Error(text);
}

async function main() {
  const [site, play, module, droppedModule] = process.argv.slice(2);
  if (!site || !play || !module || !droppedModule) {
    console.error('usage: node player-ui-test.js SITE_DIR QUILLON_PLAY MODULE.xm SHORT_MODULE.xm');
    process.exit(2);
  }
  const native = { ft2: Native(play, module, 'ft2'), design: Native(play, module, 'design') };
  // Dropped after switching to the design rules.
  const dropped = Native(play, droppedModule, 'design');
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'quillon-downloads-'));
  const server = await ServeFolder(site);
  const browser = new Browser(['--autoplay-policy=no-user-gesture-required']);
  let page;

  const shown = () => page.evaluate(`(() => {
    const text = (id) => document.getElementById(id).textContent;
    return { order: Number(text('order')), row: Number(text('row')), time: Seconds(text('time')), button: text('play'),
      played: page.played,
      title: text('title'), orders: Number(text('orders')), length: text('length'), error: text('error'),
      instruments: [...document.querySelectorAll('#instruments li')].map((item) => item.textContent) };
    function Seconds(text) { const [m, s] = text.split(':'); return Number(m) * 60 + Number(s); }
  })()`);
  // A real mouse click in the middle of the element.
  const click = async (selector) => {
    const { x, y } = await page.evaluate(`(() => {
      const element = document.querySelector('${selector}');
      element.scrollIntoView({ block: 'center' });
      const box = element.getBoundingClientRect();
      return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
    })()`);
    for (const type of ['mousePressed', 'mouseReleased']) {
      await page.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
    }
  };
  const pressSpace = async () => {
    await page.send('Input.dispatchKeyEvent', { type: 'keyDown', key: ' ', code: 'Space', text: ' ',
      windowsVirtualKeyCode: 32 });
    await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key: ' ', code: 'Space', windowsVirtualKeyCode: 32 });
  };
  const choose = (selector, value) => page.evaluate(`(() => {
    const element = document.querySelector('${selector}');
    element.value = '${value}';
    element.dispatchEvent(new Event('input', { bubbles: true }));
    element.dispatchEvent(new Event('change', { bubbles: true }));
  })()`);
  const drop = (bytes, name) => page.evaluate(`(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([Uint8Array.from(atob('${bytes.toString('base64')}'), (c) => c.charCodeAt(0))], '${name}'));
    document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  })()`);
  const showsSong = (expected, ui) => {
    Check(ui.title === expected.title, `title "${ui.title}", expected "${expected.title}"`);
    Check(ui.orders === expected.orders, `${ui.orders} orders shown, expected ${expected.orders}`);
    Check(ui.length.startsWith(`${expected.length}.`), `length ${ui.length}, quillon-play says ${expected.length}`);
    Check(JSON.stringify(ui.instruments) === JSON.stringify(expected.instruments),
      `instruments ${JSON.stringify(ui.instruments)}, expected ${JSON.stringify(expected.instruments)}`);
  };
  // Waits until the shown position has moved on while playing: the row and time change and the
  // time never goes back; returns the last position seen.
  const advances = async (until, seconds) => {
    const first = await shown();
    const rows = new Set([first.row]);
    let last = first;
    const deadline = Date.now() + seconds * 1000;
    for (;;) {
      const now = await shown();
      Check(now.time >= last.time, `time went back from ${last.time} to ${now.time}`);
      rows.add(now.row);
      last = now;
      if (rows.size >= 3 && now.time > first.time && until(now)) return now;
      Check(Date.now() < deadline, `not moving on after ${seconds} s: ${JSON.stringify(now)}`);
      await page.evaluate('new Promise((resolve) => requestAnimationFrame(resolve))');
    }
  };
  // When paused, the button says Play, the shown position stays put while half a second passes
  // and the worklet plays nothing more (beyond one report already on its way: one every 1024
  // frames, where playing on would have played 22050).
  const pausedStill = async () => {
    await page.waitFor("document.getElementById('play').textContent === 'Play'", 10);
    const before = await shown();
    const now = await page.evaluate('performance.now()');
    await page.waitFor(`performance.now() > ${now + 500}`, 10);
    const after = await shown();
    Check(['order', 'row', 'time'].every((key) => after[key] === before[key]) && after.played - before.played <= 1024,
      `moved while paused: ${JSON.stringify(before)} then ${JSON.stringify(after)}`);
    return after;
  };
  const playing = () => page.waitFor("document.getElementById('play').textContent === 'Pause'", 10);
  const where = (ui) => `order ${ui.order}, row ${ui.row}, ${ui.time} s`;

  // The WAV download by the chosen rules, caught in the download folder.
  const downloadWav = async (rules) => {
    const finished = new Promise((resolve) => {
      let name = '';
      const listener = (message) => {
        if (message.method === 'Browser.downloadWillBegin') name = message.params.suggestedFilename;
        if (message.method === 'Browser.downloadProgress' && message.params.state !== 'inProgress') {
          browser.listeners.splice(browser.listeners.indexOf(listener), 1);
          resolve({ name, guid: message.params.guid, state: message.params.state });
        }
      };
      browser.listeners.push(listener);
    });
    await click('#wav');
    const download = await finished;
    Check(download.state === 'completed', `download ${download.state}`);
    Check(download.name === `${path.basename(module, '.xm')}.wav`, `download named "${download.name}"`);
    const wav = fs.readFileSync(path.join(downloads, download.guid));
    const expected = native[rules].samples;
    Check(wav.length === 44 + expected.length, `${wav.length} bytes, expected 44 + ${expected.length}`);
    const header = [wav.toString('latin1', 0, 4), wav.readUInt32LE(4), wav.toString('latin1', 8, 16), wav.readUInt32LE(16),
      wav.readUInt16LE(20), wav.readUInt16LE(22), wav.readUInt32LE(24), wav.readUInt32LE(28), wav.readUInt16LE(32),
      wav.readUInt16LE(34), wav.toString('latin1', 36, 40), wav.readUInt32LE(40)];
    const good = ['RIFF', wav.length - 8, 'WAVEfmt ', 16, 1, 2, rate, rate * 4, 4, 16, 'data', expected.length];
    Check(JSON.stringify(header) === JSON.stringify(good), `header ${JSON.stringify(header)}`);
    Check(wav.subarray(44).equals(expected), 'samples differ from quillon-play\'s');
    return `${download.name}, ${expected.length / 4} frames equal to quillon-play --replay ${rules}`;
  };

  const checks = [
    ['the time shown never reaches 60 seconds', async () => {
      const text = await page.evaluate(`FormatTime(${rate * 119.97})`);
      Check(text === '1:59.9', `119.97 s shown as ${text}`);
      return text;
    }],
    ['a picked file shows title, orders, length and instruments', async () => {
      const { root } = await page.send('DOM.getDocument');
      const { nodeId } = await page.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#pick' });
      // Focused, as a click on the input that opened the file chooser leaves it.
      await page.send('DOM.focus', { nodeId });
      await page.send('DOM.setFileInputFiles', { nodeId, files: [path.resolve(module)] });
      await page.waitFor("!document.getElementById('song').hidden", 30);
      const ui = await shown();
      showsSong(native.ft2, ui);
      return `"${ui.title}", ${ui.orders} orders, ${ui.length}, ${ui.instruments.length} instruments`;
    }],
    ['Space plays at once, and order, row and time move on', async () => {
      await pressSpace();
      await playing();
      return where(await advances((now) => now.order >= 1 && now.row >= 4, 30));
    }],
    ['Space pauses, and nothing moves while paused', async () => {
      await pressSpace();
      return where(await pausedStill());
    }],
    ['the Play button plays on from where it paused', async () => {
      const paused = await shown();
      await click('#play');
      await playing();
      const ui = await advances(() => true, 10);
      Check(ui.order === paused.order && ui.row > paused.row && ui.time > paused.time,
        `paused at ${where(paused)}, then ${where(ui)}`);
      return where(ui);
    }],
    ['the Play button pauses', async () => {
      await click('#play');
      return where(await pausedStill());
    }],
    ['seeking to the last order while playing shows it and plays on from there', async () => {
      await pressSpace();
      await playing();
      const before = await shown();
      const last = native.ft2.orders - 1;
      await choose('#seek', last);
      const ui = await advances((now) => now.order === last, 10);
      Check(ui.time > before.time, `after seeking: ${where(ui)}`);
      return where(ui);
    }],
    ['Space pauses, and seeking while paused moves the shown order and time', async () => {
      await pressSpace();
      const paused = await pausedStill();
      await choose('#seek', 1);
      const ui = await shown();
      Check(ui.order === 1 && ui.row === 0 && ui.time > 0 && ui.time < paused.time && ui.button === 'Play',
        `paused at ${where(paused)}, after seeking ${where(ui)}`);
      return where(ui);
    }],
    ['Space plays on from the order sought', async () => {
      const sought = await shown();
      await pressSpace();
      await playing();
      const ui = await advances(() => true, 10);
      Check(ui.order === 1 && ui.time > sought.time, `from ${where(sought)} to ${where(ui)}`);
      await pressSpace();
      await pausedStill();
      return where(ui);
    }],
    ['the WAV download by ft2 rules is quillon-play\'s render', () => downloadWav('ft2')],
    ['switching to the design rules shows the song anew, stopped at the start', async () => {
      await choose('#rules', 'design');
      await page.waitFor("document.getElementById('order').textContent === '0'", 10);
      const ui = await shown();
      showsSong(native.design, ui);
      Check(ui.button === 'Play' && ui.time === 0, `after switching: ${JSON.stringify(ui)}`);
      return `"${ui.title}", ${ui.length}`;
    }],
    ['the WAV download by design rules is quillon-play\'s render', () => downloadWav('design')],
    ['a dropped file that is not a module is refused, the song stays', async () => {
      await drop(Buffer.from('not a module at all'), 'junk.xm');
      await page.waitFor("document.getElementById('error').textContent !== ''", 10);
      const ui = await shown();
      Check(ui.error.startsWith('junk.xm: ') && ui.error.length > 'junk.xm: '.length + 3, `error "${ui.error}"`);
      showsSong(native.design, ui);
      return ui.error;
    }],
    ['a dropped module opens, and the error goes', async () => {
      await drop(fs.readFileSync(droppedModule), path.basename(droppedModule));
      await page.waitFor("document.getElementById('error').textContent === ''", 10);
      const ui = await shown();
      showsSong(dropped, ui);
      return `"${ui.title}", ${ui.orders} orders, ${ui.length}, ${ui.instruments.length} instruments`;
    }],
    ['Space plays it to its end, where the page stops at its start', async () => {
      await pressSpace();
      await playing();
      let latest = 0;
      const deadline = Date.now() + 30000;
      for (let ui = await shown(); ; ui = await shown()) {
        latest = Math.max(latest, ui.time);
        if (ui.button === 'Play') {
          const length = Number(dropped.length.split(':')[0]) * 60 + Number(dropped.length.split(':')[1]);
          Check(latest >= length && ui.order === 0 && ui.row === 0 && ui.time === 0,
            `stopped at ${where(ui)} after showing ${latest} s`);
          return `stopped at ${where(ui)} after showing ${latest} s`;
        }
        Check(Date.now() < deadline, `still playing after 30 s: ${where(ui)}`);
        await page.evaluate('new Promise((resolve) => requestAnimationFrame(resolve))');
      }
    }],
  ];

  let failures = 0;
  const started = Date.now();
  try {
    await browser.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: downloads, eventsEnabled: true });
    page = await browser.open(`${server.url}player.html`);
    await page.waitFor("typeof window.quillonRender === 'function'", 30);
    for (const [name, run] of checks) {
      // Each check starts from where the one before left the page: after a failure, stop.
      try {
        console.log(`ok   ${name}: ${await run()}`);
      } catch (error) {
        console.log(`FAIL ${name}: ${error.message}`);
        ++failures;
        break;
      }
    }
    if (page.exceptions.length > 0) {
      console.log(`FAIL page exceptions: ${page.exceptions.join(' | ')}`);
      ++failures;
    }
  } finally {
    await browser.close();
    await server.close();
    fs.rmSync(downloads, { recursive: true, force: true });
  }
  console.log(failures === 0 ? `player page: all ${checks.length} checks passed in ${(Date.now() - started) / 1000} s`
    : 'player page: failed');
  process.exit(failures === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(`player-ui-test: ${error.stack || error}`);
  process.exit(1);
});
