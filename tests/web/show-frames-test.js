// tests/web/show-frames-test.js: index.html?frames=N in headless Chromium leaves on its canvas
// exactly quillon-capture's frame N, for frames across the show's phases.
// usage: node show-frames-test.js SITE_DIR QUILLON_CAPTURE [N ...]
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Browser } = require('./Browser');
const { ReadPng } = require('./Png');
const { ServeFolder } = require('./Site');

async function main() {
  const [site, capture, ...given] = process.argv.slice(2);
  if (!site || !capture) {
    console.error('usage: node show-frames-test.js SITE_DIR QUILLON_CAPTURE [N ...]');
    process.exit(2);
  }
  const frames = given.length > 0 ? given.map(Number) : [1, 40, 150, 400, 900, 1500, 2400];
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quillon-frames-'));
  const server = await ServeFolder(site);
  const browser = new Browser();
  let failures = 0;
  try {
    for (const n of frames) {
      execFileSync(capture, ['--frames', String(n), '--start', String(n), '--out', work, '--no-sound'],
        { stdio: ['ignore', 'ignore', 'inherit'] });
      const expected = ReadPng(path.join(work, `frame-${String(n).padStart(6, '0')}.png`));
      const page = await browser.open(`${server.url}index.html?frames=${n}`);
      await page.waitFor('window.quillonDone === true', 120);
      const result = await page.evaluate(`(() => {
        const canvases = document.getElementsByTagName('canvas');
        const canvas = canvases[0];
        const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let text = '';
        for (let i = 0; i < pixels.length; i += 32768) {
          text += String.fromCharCode.apply(null, pixels.subarray(i, i + 32768));
        }
        return { count: canvases.length, ok: window.quillonOk, width: canvas.width, height: canvas.height, pixels: btoa(text) };
      })()`);
      const actual = Buffer.from(result.pixels, 'base64');
      let differing = 0;
      let first = -1;
      for (let i = 0; i < actual.length / 4; ++i) {
        if (actual.compare(expected.rgba, 4 * i, 4 * i + 4, 4 * i, 4 * i + 4) !== 0) {
          if (first < 0) first = i;
          ++differing;
        }
      }
      const sameSize = result.width === expected.width && result.height === expected.height &&
        actual.length === expected.rgba.length;
      const good = result.count === 1 && result.ok && sameSize && differing === 0;
      console.log(`frame ${n}: ${good ? 'equal' : 'DIFFERENT'} (${result.width} x ${result.height}, ` +
        `${differing} pixels differ${first >= 0 ? `, first at x ${first % 640} y ${Math.floor(first / 640)}` : ''}` +
        `${result.count !== 1 ? `, ${result.count} canvases` : ''}${result.ok ? '' : ', the show failed'})`);
      if (!good) ++failures;
      if (page.exceptions.length > 0) {
        console.log(`  page exceptions: ${page.exceptions.join(' | ')}`);
        ++failures;
      }
      await browser.send('Target.closeTarget', { targetId: page.targetId });
    }
  } finally {
    await browser.close();
    await server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(failures === 0 ? `show frames: all ${frames.length} equal` : `show frames: ${failures} failed`);
  process.exit(failures === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(`show-frames-test: ${error.stack || error}`);
  process.exit(1);
});
