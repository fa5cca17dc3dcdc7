// Browser tests of the web build (build-web/): Playwright drives the system's
// Chromium, headless with SwiftShader, in a phone-sized portrait viewport
// with touch. Each test serves the page from its own server on 127.0.0.1.
//   node --test tests/web/web.test.mjs    (make test-web; needs make web first)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, delimiter } from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';
import { serve } from './serve.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const site = process.env.QM_WEB_BUILD || join(root, 'build-web');
const figures = process.env.QM_WEB_FIGURES || '';  // file to append measured figures to
// Screenshots go beside the build (docs/images/web_*.png are copies of them).
const shots = join(site, 'screenshots');
const phone = { width: 412, height: 915 };      // CSS pixels, a common Android phone
const landscape = { width: phone.height, height: phone.width };

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    const p = join(dir, name);
    if (dir && existsSync(p)) return p;
  }
  return null;
}
const executablePath = onPath('chromium') || onPath('chromium-browser');
if (!executablePath) throw new Error('web tests: no chromium on PATH (Debian package chromium; make setup installs it)');
if (!existsSync(join(site, 'quillmoor.wasm'))) throw new Error(`web tests: no web build in ${site} (make web)`);
mkdirSync(shots, { recursive: true });

const args = [
  '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
  '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
  '--disable-renderer-backgrounding', '--disable-background-timer-throttling',
];

// A browser with its own profile folder, so that a second launch on the same
// folder finds what the first one kept.
async function launch(profile, options = {}) {
  const context = await chromium.launchPersistentContext(profile, {
    executablePath, headless: true, args,
    // As root Chromium runs only without its sandbox; Playwright then adds --no-sandbox.
    chromiumSandbox: process.getuid?.() !== 0,
    viewport: options.viewport || phone, deviceScaleFactor: options.deviceScaleFactor || 2, isMobile: true,
    hasTouch: true,
    serviceWorkers: options.serviceWorkers || 'block',
  });
  const page = context.pages()[0] || await context.newPage();
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  page.on('pageerror', (e) => lines.push('pageerror: ' + e.message));
  return { context, page, lines };
}

async function withSite(fn) {
  const server = await serve(site);
  const profile = mkdtempSync(join(tmpdir(), 'qm-web-'));
  try {
    await fn(server.url, profile);
  } finally {
    await server.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

// A served site and a fresh phone-sized browser on it for `body({ url, profile,
// context, page, lines })`; `options` as for launch.
async function withPage(options, body) {
  if (!body) [options, body] = [{}, options];
  await withSite(async (url, profile) => {
    const { context, page, lines } = await launch(profile, options);
    try {
      await body({ url, profile, context, page, lines });
    } finally {
      await context.close();
    }
  });
}

const firstFrame = (page) => page.waitForFunction(() => window.qmFirstFrameAt > 0, null, { timeout: 30000 })
  .then(() => page.evaluate(() => window.qmFirstFrameAt));
const command = (page, cmd) => page.evaluate((c) => window.quillmoor.command(c), cmd);
const stateOf = async (page, name) => {
  const a = await command(page, { do: 'state', object: name });
  return a.ok ? a.state : null;
};
// All sets handed to IndexedDB have completed their transactions.
const acknowledged = (page) => page.waitForFunction(() => {
  const s = Module.qmStore;
  return s.seq > 0 && s.acked === s.seq && s.pending.size === 0;
}, null, { timeout: 15000 });

// Distinct colours in a PNG, counted by the browser itself.
async function colours(page, png) {
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = new OffscreenCanvas(img.width, img.height);
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, img.width, img.height).data;
    const seen = new Set();
    for (let i = 0; i < d.length; i += 4 * 7) seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
    return seen.size;
  }, png.toString('base64'));
}

// Kills the browser on `profile` as a phone's system would: SIGKILL to its
// whole process group (Playwright starts it as a group of its own), no
// chance to write anything more.
function killBrowser(profile) {
  for (const line of execFileSync('ps', ['-eo', 'pid=,ppid=,args=']).toString().split('\n')) {
    const m = /^\s*(\d+)\s+(\d+)\s+(.*)$/.exec(line);
    if (m && Number(m[2]) === process.pid && m[3].includes(profile)) {
      process.kill(-Number(m[1]), 'SIGKILL');
      return;
    }
  }
  throw new Error('no browser process on ' + profile);
}

function note(line) {
  console.log('# ' + line);
  if (figures) writeFileSync(figures, line + '\n', { flag: 'a' });
}

test('the title is drawn: first frame, a screenshot, nothing kept yet', async () => {
  await withPage(async ({ url, page, lines }) => {
    await page.goto(url);
    const at = await firstFrame(page);
    note(`start to first frame: ${Math.round(at)} ms; phases ${JSON.stringify(await page.evaluate(() => Module.qmStartup))}`);
    // The loading screen fades once the first frame is drawn.
    await page.waitForFunction(() => getComputedStyle(document.getElementById('loading')).display === 'none');
    const shot = await page.screenshot();
    writeFileSync(join(shots, 'title.png'), shot);
    assert.ok(await colours(page, shot) > 50, 'the screenshot shows the title, not a flat fill');
    // The title is shown and a fresh browser has no progress.
    const store = await command(page, { do: 'store' });
    assert.ok(store.ok, JSON.stringify(store));
    assert.ok(Object.values(store.store).every((v) => v === null), JSON.stringify(store.store));
    assert.deepEqual(lines.filter((l) => /pageerror|Uncaught/.test(l)), []);
  });
});

test('a touch on the title starts the game; the first text types out', async () => {
  await withPage(async ({ url, page }) => {
    await page.goto(url);
    await firstFrame(page);
    // The tap-to-continue image pops in after a second.
    await page.waitForTimeout(1500);
    await page.touchscreen.tap(phone.width / 2, phone.height * 0.7);
    const seen = new Set();
    const deadline = Date.now() + 20000;
    let text = '';
    while (Date.now() < deadline) {
      const s = await stateOf(page, 'first_text_ui');
      text = s && s.shown ? s.text || '' : '';
      if (text) seen.add(text);
      if (text === 'Hello! Welcome to Quillmoor!') break;
      await page.waitForTimeout(15);
    }
    assert.equal(text, 'Hello! Welcome to Quillmoor!');
    writeFileSync(join(shots, 'tutorial.png'), await page.screenshot());
    assert.ok(seen.size >= 3, `typed out piece by piece, saw ${[...seen].join(' | ')}`);
  });
});

test('progress survives a reload and a killed browser once acknowledged', async () => {
  await withSite(async (url, profile) => {
    let { context, page } = await launch(profile);
    let kept;
    try {
      await page.goto(url);
      await firstFrame(page);
      await page.waitForTimeout(1500);
      await page.touchscreen.tap(phone.width / 2, phone.height * 0.7);
      // The game scene's first run writes the starting progress ...
      await page.waitForFunction(() => window.quillmoor.command({ do: 'store' }).store.money !== null, null,
        { timeout: 20000 });
      // ... and a value of our own: a float that must come back bit for bit.
      assert.ok((await command(page, { do: 'store_set', key: 'money', value: 4321.25 })).ok);
      await acknowledged(page);
      kept = (await command(page, { do: 'store' })).store;
      assert.equal(kept.money, 4321.25);

      await page.reload();
      await firstFrame(page);
      assert.deepEqual((await command(page, { do: 'store' })).store, kept, 'after a reload');

      // A value set just before the browser is killed, once IndexedDB has acknowledged it.
      assert.ok((await command(page, { do: 'store_set', key: 'upgrade_count', value: 7 })).ok);
      await acknowledged(page);
      note(`IndexedDB transaction of one set completed in ${(await page.evaluate(() => Module.qmStore.commitMs)).toFixed(1)} ms`);
      killBrowser(profile);
    } finally {
      await context.close().catch(() => {});
    }

    ({ context, page } = await launch(profile));
    try {
      await page.goto(url);
      await firstFrame(page);
      assert.deepEqual((await command(page, { do: 'store' })).store, { ...kept, upgrade_count: 7 }, 'after a kill');
    } finally {
      await context.close();
    }
  });
});

test('a damaged saved value is left out with one notice; the rest is kept', async () => {
  await withPage(async ({ url, page }) => {
    await page.goto(url);
    await firstFrame(page);
    assert.ok((await command(page, { do: 'store_set', key: 'income', value: 3 })).ok);
    await acknowledged(page);
    // Records no build of the game writes: a text value, a float without bits, a number key.
    await page.evaluate(() => new Promise((done, fail) => {
      const req = indexedDB.open('quillmoor');
      req.onsuccess = () => {
        const tx = req.result.transaction('progress', 'readwrite');
        const os = tx.objectStore('progress');
        os.put({ k: 'money', t: 'i', v: 'lots' });
        os.put({ k: 'add_boat', t: 'f' });
        os.put({ k: 'tutorial', t: 'x', v: 1 });
        tx.oncomplete = done;
        tx.onerror = () => fail(tx.error);
      };
    }));
    await page.reload();
    await firstFrame(page);
    const notice = page.locator('#notices div', { hasText: 'saved progress' });
    await notice.waitFor({ state: 'visible', timeout: 5000 });
    assert.equal(await notice.innerText(), 'saved progress: 3 damaged value(s) left out; they start afresh');
    const store = (await command(page, { do: 'store' })).store;
    assert.equal(store.income, 3);
    assert.equal(store.money, null);
    assert.equal(store.add_boat, null);
  });
});

test('the sound switch is kept between visits', async () => {
  await withSite(async (url, profile) => {
    const { context, page } = await launch(profile);
    const startGame = async () => {
      await firstFrame(page);
      await page.waitForTimeout(1500);
      await page.touchscreen.tap(phone.width / 2, phone.height * 0.7);
      await page.waitForFunction(() => window.quillmoor.command({ do: 'get', component: 'ui_scr', field: 'sound_off_img' }).ok,
        null, { timeout: 20000 });
    };
    const soundOff = async () => (await command(page, { do: 'get', component: 'ui_scr', field: 'sound_off_img' })).value.shown;
    try {
      await page.goto(url);
      await startGame();
      assert.equal(await soundOff(), false, 'sound is on at first');
      assert.ok((await command(page, { do: 'call', component: 'ui_scr', op: 'sound_off_click' })).ok);
      // Written back to the settings folder's database within half a second or so.
      await page.waitForFunction(() => new Promise((done) => {
        const req = indexedDB.open('/settings');
        req.onsuccess = () => {
          const db = req.result;
          if (!db.objectStoreNames.contains('FILE_DATA')) return done(false);
          const get = db.transaction('FILE_DATA').objectStore('FILE_DATA').get('/settings/settings.json');
          get.onsuccess = () => done(!!get.result && new TextDecoder().decode(get.result.contents).includes('"sound":false'));
          get.onerror = () => done(false);
        };
        req.onerror = () => done(false);
      }), null, { timeout: 15000, polling: 250 });
      await page.reload();
      await startGame();
      // ui_scr reads the choice in its creation handler, once its object is
      // first active: after the title's hand-over, which under SwiftShader on
      // two busy cores (frames of half a second, game time at a fifth of real
      // time) can take many seconds.
      let off = false;
      for (const end = Date.now() + 25000; Date.now() < end && !off; await page.waitForTimeout(100)) off = await soundOff();
      const saved = await page.evaluate(() => new Promise((done) => {
        const req = indexedDB.open('/settings');
        req.onsuccess = () => {
          const get = req.result.transaction('FILE_DATA').objectStore('FILE_DATA').getAllKeys();
          get.onsuccess = () => done(JSON.stringify(get.result));
        };
      }));
      assert.equal(off, true, 'sound is still off; saved: ' + saved);
    } finally {
      await context.close();
    }
  });
});

test('without IndexedDB (a private window) the game plays and says progress will not be kept', async () => {
  await withPage(async ({ url, page }) => {
    await page.addInitScript(() => Object.defineProperty(window, 'indexedDB', { get: () => undefined }));
    await page.goto(url);
    await firstFrame(page);
    const notice = page.locator('#notices div', { hasText: 'progress will not be kept' });
    await notice.waitFor({ state: 'visible', timeout: 5000 });
    assert.equal(await notice.innerText(), 'progress will not be kept: this browser window gives the game no storage (no IndexedDB)');
    await page.waitForTimeout(1500);
    await page.touchscreen.tap(phone.width / 2, phone.height * 0.7);
    await page.waitForFunction(() => window.quillmoor.command({ do: 'store' }).store.money !== null, null,
      { timeout: 20000 });
    assert.equal(await page.evaluate(() => Module.qmStore.seq), 0, 'nothing was handed to a database');
  });
});

// The package as a broken download would leave it: one file's first bytes
// overwritten. The same line as the desktop prints; a scene the game cannot
// start without stops it, a model it can do without leaves a notice.
const damaged = [
  { file: 'scenes/title.json', where: '#error', line: /^malformed scene: title\.json: line 1, column 15: syntax error/ },
  { file: 'models/boat_1_3.json', where: '#notices div', line: /^boat_1_3\.json: line 1, column 15: syntax error/ },
];
for (const c of damaged) {
  test(`a damaged ${c.file} shows its one-line error on the page`, async () => {
    await withSite(async (url, profile) => {
      const js = readFileSync(join(site, 'quillmoor.js'), 'utf8');
      const name = c.file.replace(/[.]/g, '\\.');
      const m = new RegExp(`"filename":\\s*"/assets/${name}",\\s*"start":\\s*(\\d+)`).exec(js);
      assert.ok(m, `${c.file} is in the package`);
      const start = Number(m[1]);
      const { context, page } = await launch(profile);
      try {
        await page.route('**/quillmoor.data', async (route) => {
          const res = await route.fetch();
          const body = Buffer.from(await res.body());
          body.write('{"objects": [ }}}', start, 'latin1');
          await route.fulfill({ response: res, body });
        });
        await page.goto(url);
        const shown = page.locator(c.where).filter({ hasText: c.line }).first();
        await shown.waitFor({ state: 'visible', timeout: 30000 });
        const text = (await shown.innerText()).trim();
        assert.match(text, c.line);
        assert.equal(text.split('\n').length, 1, text);
        if (c.where !== '#error') {
          await firstFrame(page);
          assert.equal(await page.locator('#error').isVisible(), false, 'the game goes on');
        }
      } finally {
        await context.close();
      }
    });
  });
}

test('rotation to landscape and back keeps the UI inside the screen', async () => {
  await withPage(async ({ url, page }) => {
    await page.goto(url);
    await firstFrame(page);
    await page.waitForTimeout(1500);
    await page.touchscreen.tap(phone.width / 2, phone.height * 0.7);
    await page.waitForFunction(() => {
      const a = window.quillmoor.command({ do: 'state', object: 'first_text_ui' });
      return a.ok && a.state.shown;
    }, null, { timeout: 20000 });
    for (const view of [landscape, phone]) {
      await page.setViewportSize(view);
      // The next frame follows the new size (a frame takes a few hundred ms on two cores).
      await page.waitForFunction((w) => document.getElementById('canvas').width === w * 2, view.width,
        { timeout: 15000 });
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const canvas = await page.evaluate(() => {
        const c = document.getElementById('canvas');
        return { w: c.width, h: c.height, cssW: c.clientWidth, cssH: c.clientHeight };
      });
      assert.equal(canvas.cssW, view.width);
      assert.equal(canvas.cssH, view.height);
      assert.equal(canvas.w, view.width * 2, 'drawn at the device pixel ratio');
      // Screen-space objects report their screen point in canvas units,
      // 540 x 960 scaled to fit: the visible canvas is the window / scale.
      const scale = Math.min(view.width / 540, view.height / 960);
      const [cw, ch] = [view.width / scale, view.height / scale];
      writeFileSync(join(shots, `tutorial_${view.width}x${view.height}.png`), await page.screenshot());
      for (const name of ['money_text', 'first_text_ui']) {
        const s = await stateOf(page, name);
        assert.ok(s && s.shown, `${name} is shown`);
        const [x, y] = s.position;
        assert.ok(x >= 0 && x <= cw && y >= 0 && y <= ch, `${name} at ${x},${y} inside ${cw}x${ch}`);
      }
    }
  });
});

// The frame time figure set beside bench/draw_bench.cpp's desktop one: the
// same scene at the same 540 x 960 pixels, one CSS pixel each.
test('the final stage keeps drawing; its frame time under SwiftShader', async () => {
  await withPage({ viewport: { width: 540, height: 960 }, deviceScaleFactor: 1 }, async ({ url, page }) => {
    await page.goto(url);
    await firstFrame(page);
    // Everything bought (bench/final_stage.hpp): 29 boats over four lanes, every island.
    const levels = { tutorial: 1, add_road: 14, open_road_no: 4, add_boat: 30, income: 15, add_island: 4,
      player_1_count: 8, player_2_count: 7, player_3_count: 7, player_4_count: 7, upgrade_count: 70 };
    for (const [key, value] of Object.entries(levels))
      assert.ok((await command(page, { do: 'store_set', key, value })).ok, key);
    assert.ok((await command(page, { do: 'load', scene: 'Material Scene' })).ok);
    await page.waitForTimeout(8000);  // past the island's replay; boats spread out
    const lane4 = await command(page, { do: 'find', tag: 'player_4' });
    assert.ok(lane4.ok && lane4.objects.length > 0, 'lane 4 has its boats: ' + JSON.stringify(lane4).slice(0, 200));
    const ms = await page.evaluate(() => new Promise((done) => {
      const times = [];
      const tick = (t) => {
        times.push(t);
        if (times.length < 61 && t - times[0] < 6000) requestAnimationFrame(tick);
        else done((times[times.length - 1] - times[0]) / (times.length - 1));
      };
      requestAnimationFrame(tick);
    }));
    note(`final stage under SwiftShader at 540x960: ${ms.toFixed(1)} ms a frame`);
    assert.ok(ms < 1000, `${ms} ms a frame`);
  });
});

test('once its service worker is in, the page starts with the server gone', async () => {
  const server = await serve(site);
  const profile = mkdtempSync(join(tmpdir(), 'qm-web-'));
  const { context, page } = await launch(profile, { serviceWorkers: 'allow' });
  try {
    await page.goto(server.url);
    await firstFrame(page);
    let cached = 0;
    for (const end = Date.now() + 30000; Date.now() < end && cached < 9; await page.waitForTimeout(200)) {
      cached = await page.evaluate(async () => {
        if (!navigator.serviceWorker.controller) await navigator.serviceWorker.ready;
        const names = await caches.keys();
        return names.length ? (await (await caches.open(names[0])).keys()).length : 0;
      });
    }
    assert.ok(cached >= 9, `the page's files are cached (${cached})`);
    await server.close();
    await page.reload();
    await firstFrame(page);
    assert.equal(await page.locator('#error').isVisible(), false);
  } finally {
    await context.close();
    await server.close().catch(() => {});
    rmSync(profile, { recursive: true, force: true });
  }
});
