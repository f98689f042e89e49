// tests/web/cpu-use.js: processor use of the whole headless Chromium (every process it started)
// over SECONDS while the show's page runs with its sound, beside the same browser showing an empty page.
// Prints both as a share of one core. usage: node cpu-use.js SITE_DIR [SECONDS]
'use strict';
const fs = require('fs');
const { Browser } = require('./Browser');
const { ServeFolder } = require('./Site');

const ticksPerSecond = 100;  // USER_HZ on Linux

// User and system ticks of `root` and every process below it.
function TreeTicks(root) {
  const parents = new Map();
  const ticks = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(name), Number(fields[1]));
      ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
    } catch (error) {
      // Gone meanwhile.
    }
  }
  let total = 0;
  for (const [pid, value] of ticks) {
    for (let p = pid; p > 1; p = parents.get(p) || 0) {
      if (p === root) { total += value; break; }
    }
  }
  return total;
}

async function Measure(browser, seconds) {
  const before = TreeTicks(browser.process.pid);
  const startedAt = process.hrtime.bigint();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const elapsed = Number(process.hrtime.bigint() - startedAt) / 1e9;
  return (TreeTicks(browser.process.pid) - before) / ticksPerSecond / elapsed * 100;
}

async function main() {
  const [site, secondsText] = process.argv.slice(2);
  const seconds = Number(secondsText || 10);
  const server = await ServeFolder(site);
  try {
    for (const kind of ['empty', 'show']) {
      const browser = new Browser(['--autoplay-policy=no-user-gesture-required']);
      try {
        const page = await browser.open(kind === 'empty' ? 'about:blank' : `${server.url}index.html`);
        if (kind === 'show') {
          await page.waitFor("document.getElementById('coverText').textContent === 'Click to start'", 30);
          await page.evaluate('start()');
          await page.waitFor('running && page.played > 44100', 30);
        }
        const percent = await Measure(browser, seconds);
        console.log(`${kind === 'empty' ? 'empty page' : "the show's page"}: ${percent.toFixed(1)} % of one core over ${seconds} s`);
      } finally {
        await browser.close();
      }
    }
  } finally {
    await server.close();
  }
}

main().catch((error) => {
  console.error(`cpu-use: ${error.stack || error}`);
  process.exit(1);
});
