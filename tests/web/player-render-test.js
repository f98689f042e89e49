// tests/web/player-render-test.js: window.quillonRender in player.html, in headless Chromium,
// renders modules byte for byte as quillon-play does (-o -, raw 16-bit little-endian stereo), by
// both rule sets, and refuses a file that is not a module with an Error naming why.
// usage: node player-render-test.js SITE_DIR QUILLON_PLAY SECONDS MODULE.xm ...
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const { Browser } = require('./Browser');
const { ServeFolder } = require('./Site');

async function main() {
  const [site, play, secondsText, ...modules] = process.argv.slice(2);
  const seconds = Number(secondsText);
  if (!site || !play || !(seconds > 0) || modules.length === 0) {
    console.error('usage: node player-render-test.js SITE_DIR QUILLON_PLAY SECONDS MODULE.xm ...');
    process.exit(2);
  }
  const frames = Math.round(seconds * 44100);
  const server = await ServeFolder(site);
  const browser = new Browser();
  let failures = 0;
  try {
    const page = await browser.open(`${server.url}player.html`);
    await page.waitFor("typeof window.quillonRender === 'function'", 30);
    for (const module of modules) {
      const bytes = fs.readFileSync(module);
      for (const rules of ['design', 'ft2']) {
        const expected = execFileSync(play, [module, '--replay', rules, '--seconds', String(seconds), '-o', '-'],
          { maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'inherit'] });
        const base64 = await page.evaluate(`(async () => {
          const bytes = Uint8Array.from(atob('${bytes.toString('base64')}'), (c) => c.charCodeAt(0));
          const samples = await window.quillonRender(bytes, ${frames}, '${rules}');
          if (!(samples instanceof Int16Array)) throw new Error('not an Int16Array');
          const raw = new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength);
          let text = '';
          for (let i = 0; i < raw.length; i += 32768) text += String.fromCharCode.apply(null, raw.subarray(i, i + 32768));
          return btoa(text);
        })()`);
        const actual = Buffer.from(base64, 'base64');
        let first = -1;
        const length = Math.min(actual.length, expected.length);
        for (let i = 0; i < length; ++i) {
          if (actual[i] !== expected[i]) { first = i; break; }
        }
        const good = actual.length === expected.length && actual.length === frames * 4 && first < 0;
        console.log(`${module} ${rules}: ${good ? 'equal' : 'DIFFERENT'} (${actual.length / 4} frames in the page, ` +
          `${expected.length / 4} from quillon-play${first >= 0 ? `, first difference at frame ${Math.floor(first / 4)}` : ''})`);
        if (!good) ++failures;
      }
    }
    // Bytes that are not a module: the promise is rejected with an Error saying why.
    const refusal = await page.evaluate(`window.quillonRender(new Uint8Array([1, 2, 3, 4]), 100, 'ft2')
      .then(() => 'accepted', (error) => (error instanceof Error ? 'Error: ' : 'not an Error: ') + error.message)`);
    const refused = refusal.startsWith('Error: ') && refusal.length > 'Error: '.length + 3;
    console.log(`not a module: ${refused ? 'refused' : 'WRONG'} (${refusal})`);
    if (!refused) ++failures;
    const badRules = await page.evaluate(`window.quillonRender(new Uint8Array(16), 100, 'amiga')
      .then(() => 'accepted', (error) => error.message)`);
    console.log(`unknown rules: ${badRules}`);
    if (badRules === 'accepted') ++failures;
    if (page.exceptions.length > 0) {
      console.log(`page exceptions: ${page.exceptions.join(' | ')}`);
      ++failures;
    }
  } finally {
    await browser.close();
    await server.close();
  }
  console.log(failures === 0 ? 'player render: all equal' : `player render: ${failures} failed`);
  process.exit(failures === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(`player-render-test: ${error.stack || error}`);
  process.exit(1);
});
