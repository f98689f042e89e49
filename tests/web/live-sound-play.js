// tests/web/live-sound-play.js: plays the show's page in headless Chromium for SECONDS of sound
// (counted by its audio worklet), with autoplay allowed, then ends the show.
// usage: node live-sound-play.js SITE_DIR SECONDS
'use strict';
const { Browser } = require('./Browser');
const { ServeFolder } = require('./Site');

async function main() {
  const [site, secondsText] = process.argv.slice(2);
  const seconds = Number(secondsText);
  const server = await ServeFolder(site);
  const browser = new Browser(['--autoplay-policy=no-user-gesture-required']);
  try {
    const page = await browser.open(`${server.url}index.html`);
    await page.waitFor("document.getElementById('coverText').textContent === 'Click to start'", 30);
    await page.evaluate('start()');
    await page.waitFor(`running && page.played >= ${Math.round(seconds * 44100)}`, seconds * 3 + 10);
    await page.evaluate("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))");
    if (page.exceptions.length > 0) throw new Error(`page exceptions: ${page.exceptions.join(' | ')}`);
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((error) => {
  console.error(`live-sound-play: ${error.stack || error}`);
  process.exit(1);
});
