// The dashboard page in a real browser (Debian's chromium driven by playwright-core), against
// the real `vontari-ro-rirado ui` and the fake collaboration service. Nothing leaves 127.0.0.1:
// every request to another host is aborted and fails the test that made it.

import { test as nodeTest, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const BINARY = process.env.VRR_BINARY || path.join(root, 'build/vontari-ro-rirado');
const FAKE_SERVICE = process.env.VRR_FAKE_SERVICE || path.join(root, 'build/tests/fake-vontari-service');
const SCREENSHOTS = process.env.VRR_SCREENSHOT_DIR || path.join(root, 'build/screenshots');
const CHROMIUM = process.env.VRR_CHROMIUM || '/usr/bin/chromium';
const SCRIPT_FILE = path.join(root, 'src/web/assets/app.js');

const children = [];
let home;
let fakeUrl;
let base;
let token;
let browser;

// ---- processes ---------------------------------------------------------------------------

function start(name, program, args, env) {
  const child = spawn(program, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  child.logName = name;
  child.output = '';
  child.stdout.on('data', (d) => { child.output += d; });
  child.stderr.on('data', (d) => { child.output += d; });
  children.push(child);
  return child;
}

process.on('exit', () => {
  for (const c of children) {
    try { c.kill('SIGKILL'); } catch { /* already gone */ }
  }
});

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// Every test counts its failure, so that the programs' logs are printed when one fails: CI
// keeps only what the run printed.
let failures = 0;
function test(name, fn) {
  return nodeTest(name, async (t) => {
    try {
      return await fn(t);
    } catch (e) {
      failures++;
      throw e;
    }
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(what, fn, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) { last = e; }
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}${last ? ': ' + last.message : ''}`);
}

function httpRequest(url, { method = 'GET', body } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers: body ? { 'Content-Type': 'application/json' } : {} }, (res) => {
      let data = '';
      res.on('data', (d) => { data += d; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: data }));
    });
    req.on('error', reject);
    req.setTimeout(5000, () => req.destroy(new Error('timeout')));
    if (body) req.write(body);
    req.end();
  });
}

// A message from the fake service's demo person in the direct-message room.
async function pushMessage(text) {
  const r = await httpRequest(fakeUrl + '/_fake/message', {
    method: 'POST', body: JSON.stringify({ room: 'dm-1', kind: 3, text })
  });
  assert.equal(r.status, 200, r.body);
}

before(async () => {
  for (const f of [BINARY, FAKE_SERVICE, CHROMIUM]) {
    assert.ok(fs.existsSync(f), `${f} is missing (build it, or run scripts/install-deps --tests)`);
  }
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'vrr-browser-'));
  const baseEnv = { HOME: home, USERPROFILE: home, PATH: '/usr/bin:/bin', LANG: 'C.UTF-8', NO_COLOR: '1', TMPDIR: os.tmpdir() };

  const fake = start('fake-service', FAKE_SERVICE, [], baseEnv);
  fakeUrl = await until('the fake service', () => {
    const m = /Fake Vontari service on (http:\/\/127\.0\.0\.1:\d+)/.exec(fake.output);
    return m && m[1];
  });

  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  const ui = start('ui', BINARY, ['ui', '--port', String(port), '--no-open'], {
    // Turkish from the system, so that a language chosen in the dashboard wins over it.
    ...baseEnv, LC_MESSAGES: 'tr_TR.UTF-8', VONTARI_API_URL: fakeUrl, AUTO_APPROVE_SHELL: '1'
  });
  await until('the dashboard', async () => {
    if (ui.exitCode !== null) throw new Error('ui exited: ' + ui.output);
    return (await httpRequest(base + '/')).status === 200;
  });
  const tokenFile = path.join(home, '.vontari', 'dashboard_token');
  token = await until('the dashboard token', () => fs.existsSync(tokenFile) && fs.readFileSync(tokenFile, 'utf8').trim());

  browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync']
  });
  fs.mkdirSync(SCREENSHOTS, { recursive: true });
});

after(async () => {
  if (browser) await browser.close();
  for (const c of children) {
    if (c.exitCode === null) {
      c.kill('SIGTERM');
      await Promise.race([new Promise((r) => c.once('exit', r)), sleep(5000)]);
      if (c.exitCode === null) c.kill('SIGKILL');
    }
  }
  // What the programs printed, for a failure's post-mortem.
  for (const c of children) {
    fs.writeFileSync(path.join(SCREENSHOTS, `${c.logName}.log`), c.output);
    if (failures > 0) {
      const lines = c.output.split('\n');
      console.log(`---- ${c.logName}: the last ${Math.min(lines.length, 300)} lines ----`);
      console.log(lines.slice(-300).join('\n'));
    }
  }
  if (home) fs.rmSync(home, { recursive: true, force: true });
});

// ---- browser helpers -----------------------------------------------------------------------

// A fresh browser profile whose requests may only go to 127.0.0.1.
async function newContext(options = {}) {
  const ctx = await browser.newContext({ locale: 'tr-TR', viewport: { width: 1400, height: 860 }, ...options });
  ctx.outside = [];
  ctx.pageErrors = [];
  ctx.on('request', (r) => {
    const u = new URL(r.url());
    if (u.protocol !== 'data:' && u.hostname !== '127.0.0.1') ctx.outside.push(r.url());
  });
  await ctx.route(() => true, (route) => {
    const u = new URL(route.request().url());
    if (u.hostname === '127.0.0.1') return route.fallback();
    ctx.outside.push(u.href);
    return route.abort();
  });
  ctx.on('page', (p) => {
    p.setDefaultTimeout(15000);
    p.on('pageerror', (e) => ctx.pageErrors.push(e.message));
    // What the page's Content-Security-Policy blocks is a fault of the page too.
    p.on('console', (m) => {
      if (m.type() === 'error' && /Content Security Policy/.test(m.text())) ctx.pageErrors.push(m.text());
    });
    p.on('dialog', (d) => d.accept());
  });
  return ctx;
}

async function closeContext(ctx) {
  const { outside, pageErrors } = ctx;
  // Browsers send the cookies of 127.0.0.1 to every port: the dashboard keeps none.
  const cookies = await ctx.cookies();
  await ctx.close();
  assert.deepEqual(cookies, [], 'cookies were set');
  assert.deepEqual(outside, [], 'requests left 127.0.0.1');
  assert.deepEqual(pageErrors, [], 'script errors on the page');
}

// Opens the dashboard the way `ui` does: with the token in the address's fragment, which the
// page keeps in its own origin's storage.
async function openDashboard(ctx) {
  const page = await ctx.newPage();
  await page.goto(`${base}/#token=${token}`);
  assert.equal(new URL(page.url()).hash, '', 'the token is not left in the address bar');
  await page.locator('#app[data-status="loaded"]').waitFor({ state: 'attached' });
  return page;
}

const text = (page, sel) => page.locator(sel).textContent();
const visible = (page, sel) => page.locator(sel).isVisible();
// Waits for an element's text; a timeout tells what the element showed instead.
async function waitFor(page, sel, expected, how, timeout) {
  try {
    await page.waitForFunction(([s, e, h]) => {
      const el = document.querySelector(s);
      return el && (h === 'starts' ? el.textContent.startsWith(e) : el.textContent === e);
    }, [sel, expected, how], timeout ? { timeout } : {});
  } catch (e) {
    const shown = await page.locator(sel).textContent().catch(() => '(gone)');
    throw new Error(`${sel} shows ${JSON.stringify(shown)}, not ${JSON.stringify(expected)}: ${e.message}`);
  }
}
const waitText = (page, sel, expected) => waitFor(page, sel, expected, 'equals');
const waitTextStarts = (page, sel, expected, timeout) => waitFor(page, sel, expected, 'starts', timeout);

async function serverStatus(page) {
  const r = await page.request.get(base + '/api/status', { headers: { Authorization: 'Bearer ' + token } });
  assert.equal(r.status(), 200);
  return r.json();
}

function postBody(request) {
  return JSON.parse(request.postData() || 'null');
}

// ---- tests ---------------------------------------------------------------------------------

test('both languages carry the same texts', () => {
  const script = fs.readFileSync(SCRIPT_FILE, 'utf8');
  const table = /const I18N = (\{[\s\S]*?\n  \});/.exec(script);
  assert.ok(table, 'the text table is found');
  const I18N = Function(`return ${table[1]};`)();
  assert.deepEqual(Object.keys(I18N.en).sort(), Object.keys(I18N.tr).sort());
  for (const [k, v] of Object.entries(I18N.en)) assert.ok(v && I18N.tr[k], `text ${k} is empty`);
});

test('without the token the page tells how to open the dashboard, in both languages', async () => {
  const ctx = await newContext();
  const page = await ctx.newPage();
  await page.goto(base + '/');
  await page.locator('#gate').waitFor({ state: 'visible' });
  const gate = await text(page, '#gate');
  assert.match(gate, /vontari-ro-rirado ui/);
  assert.match(gate, /terminalde/);
  assert.match(gate, /in a terminal/);
  // A wrong token changes nothing.
  await page.goto(`${base}/?token=${'0'.repeat(64)}`);
  await page.locator('#gate').waitFor({ state: 'visible' });
  await page.goto(`${base}/#token=${'0'.repeat(64)}`);
  await page.locator('#gate').waitFor({ state: 'visible' });
  await closeContext(ctx);
});

test('a link given out with ?token= still opens the dashboard, through the fragment, without a cookie', async () => {
  const ctx = await newContext();
  // A cookie an earlier version set is expired on the way.
  await ctx.addCookies([{ name: 'vontari_dashboard', value: token, domain: '127.0.0.1', path: '/' }]);
  const page = await ctx.newPage();
  const calls = [];
  page.on('request', (r) => { if (new URL(r.url()).pathname.startsWith('/api/')) calls.push(r); });
  await page.goto(`${base}/?token=${token}`);
  await page.locator('#app[data-status="loaded"]').waitFor({ state: 'attached' });
  const address = new URL(page.url());
  assert.equal(address.search + address.hash, '', 'the token is not left in the address bar');
  assert.equal(await visible(page, '#gate'), false);
  assert.equal(await page.evaluate(() => localStorage.getItem('vontari_dashboard_token')), token);
  assert.ok(calls.length > 0);
  for (const r of calls) {
    const headers = await r.allHeaders();
    assert.equal(headers.authorization, 'Bearer ' + token, r.url());
    assert.equal(headers.cookie, undefined, r.url());
  }
  // Reloaded from storage, without anything in the address.
  await page.goto(base + '/');
  await page.locator('#app[data-status="loaded"]').waitFor({ state: 'attached' });
  assert.equal(await visible(page, '#gate'), false);
  await closeContext(ctx);
});

test('loads offline: fonts, styles and script are local and no request leaves 127.0.0.1', async () => {
  const ctx = await newContext();
  const requested = [];
  ctx.on('request', (r) => requested.push(new URL(r.url()).pathname));
  const page = await openDashboard(ctx);
  assert.equal(await visible(page, '#gate'), false);
  await page.waitForFunction(() => document.querySelector('.logo').naturalWidth === 128);
  await sleep(500);
  for (const p of ['/api/status', '/api/events', '/api/update/check']) assert.ok(requested.includes(p), p);
  // The page's own style sheet and script, from its own origin, and nothing inline.
  const loaded = await page.evaluate(() => ({
    origin: location.origin,
    sources: [...document.querySelectorAll('link[rel=stylesheet], script, style')]
      .map((e) => e.href || e.src || 'inline ' + e.tagName),
  }));
  assert.deepEqual(loaded.sources, [loaded.origin + '/app.css', loaded.origin + '/app.js']);
  assert.equal(await text(page, '#versionTag'), 'v' + (await serverStatus(page)).version);
  await closeContext(ctx);
});

test('language: first from the browser, then from the server; the switch re-renders and is saved', async () => {
  const ctx = await newContext({ locale: 'en-US' });
  const page = await ctx.newPage();
  let release;
  const held = new Promise((r) => { release = r; });
  await page.route('**/api/status', async (route) => { await held; await route.fallback(); });
  await page.goto(`${base}/?token=${token}`);
  await waitText(page, '#heroTitle', 'Account Connection Required');
  assert.equal(await text(page, '[data-i18n="tabLiveStream"]'), 'Live Stream');
  release();
  // The server resolves Turkish.
  await waitText(page, '#heroTitle', 'Hesap Bağlantısı Bekleniyor');
  assert.equal(await text(page, '[data-i18n="tabLiveStream"]'), 'Canlı Akış');
  assert.equal(await page.evaluate(() => localStorage.getItem('vontari_runner_lang')), 'tr');
  await page.unroute('**/api/status');

  const posted = page.waitForRequest((r) => r.url().endsWith('/api/language'));
  await page.click('#langEn');
  assert.deepEqual(postBody(await posted), { language: 'en' });
  assert.equal(await text(page, '#heroTitle'), 'Account Connection Required');
  assert.equal(await text(page, '[data-i18n="btnClear"]'), 'Clear');
  assert.equal(await page.getAttribute('#inLocalKey', 'placeholder'), 'Empty: keep the stored key');
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
  await until('the server to speak English', async () => (await serverStatus(page)).language === 'en');

  const again = await openDashboard(ctx);
  assert.equal(await text(again, '#heroTitle'), 'Account Connection Required');

  const back = again.waitForRequest((r) => r.url().endsWith('/api/language'));
  await again.click('#langTr');
  await back;
  await waitText(again, '#heroTitle', 'Hesap Bağlantısı Bekleniyor');
  await until('the server to speak Turkish', async () => (await serverStatus(again)).language === 'tr');
  await closeContext(ctx);
});

test('engine cards, badges, the three-button banner, the install bar and its copy button', async () => {
  const ctx = await newContext();
  await ctx.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: base });
  const page = await openDashboard(ctx);
  const card = (e) => `.engine[data-engine="${e}"]`;
  const badge = (e) => `${card(e)} .badge`;

  const selected = page.waitForRequest((r) => r.url().endsWith('/api/provider'));
  await page.click(card('codex'));
  assert.deepEqual(postBody(await selected), { provider: 'codex' });
  assert.equal(await text(page, badge('codex')), 'Kurulu Değil');
  assert.ok(await page.locator(card('codex')).evaluate((el) => el.classList.contains('selected')));
  assert.equal(await text(page, badge('antigravity')), 'Kurulu Değil');
  assert.ok(await page.locator(card('antigravity')).evaluate((el) => el.classList.contains('dim')));
  assert.equal(await text(page, badge('local-api')), 'Kapalı');
  assert.equal(await text(page, badge('shell')), 'Kurulu');
  assert.equal(await text(page, '#engineHint'), 'OpenAI Codex CLI (codex) mesajları bu bilgisayarda yanıtlar.');

  // No AI CLI on this PATH: the banner with three install buttons.
  assert.ok(await visible(page, '#noCliBanner'));
  assert.equal(await page.locator('#noCliBanner [data-install]').count(), 3);

  const status = await until('codex to be saved', async () => {
    const s = await serverStatus(page);
    return s.default_provider === 'codex' && s;
  });
  const guide = status.install_guides.codex;
  assert.ok(await visible(page, '#installBar'));
  assert.equal(await text(page, '#installBarCmd'), guide.command);
  assert.ok((await text(page, '#installBarTitle')).startsWith(guide.display_name + ' bu bilgisayarda kurulu değil.'));

  await page.click('#btnCopy');
  await waitText(page, '#toast', '📋 Kopyalandı: ' + guide.command);
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), guide.command);

  // The language switch re-renders the badges at once.
  await page.click('#langEn');
  assert.equal(await text(page, badge('codex')), 'Not Installed');
  assert.equal(await text(page, badge('local-api')), 'Offline');
  assert.equal(await text(page, badge('shell')), 'Installed');
  await page.click('#langTr');
  await waitText(page, badge('codex'), 'Kurulu Değil');

  // With codex and a local API found, the banner and the bar go away.
  await page.route('**/api/status', async (route) => {
    const r = await route.fetch();
    const s = await r.json();
    s.providers_available.codex = true;
    s.providers_available['local-api'] = true;
    await route.fulfill({ response: r, json: s });
  });
  await page.reload();
  await waitText(page, badge('codex'), 'Aktif Motor');
  assert.equal(await text(page, badge('local-api')), 'Çalışıyor');
  assert.equal(await visible(page, '#noCliBanner'), false);
  assert.equal(await visible(page, '#installBar'), false);
  await page.click(card('local-api'));
  assert.equal(await text(page, badge('local-api')), 'Aktif Motor');
  assert.equal(await text(page, badge('codex')), 'Kurulu');
  await page.unroute('**/api/status');
  await page.reload();
  await waitText(page, badge('local-api'), 'Erişilemiyor');

  await page.click(card('shell'));
  assert.equal(await text(page, badge('shell')), 'Aktif Motor');
  assert.equal(await visible(page, '#installBar'), false);
  await until('shell to be saved', async () => (await serverStatus(page)).default_provider === 'shell');
  await closeContext(ctx);
});

test('installing: one at a time, then the outcome, the failure and a failed request', async () => {
  const ctx = await newContext();
  const page = await openDashboard(ctx);
  await page.click('.engine[data-engine="codex"]');
  const guides = (await serverStatus(page)).install_guides;

  // The real installer is never run here: its replies are made up.
  let answer;
  let arrived;
  await page.route('**/api/providers/install', async (route) => {
    arrived(postBody(route.request()));
    await route.fulfill(await answer);
  });
  const attempt = async (button, name, reply) => {
    let give;
    answer = new Promise((r) => { give = r; });
    const got = new Promise((r) => { arrived = r; });
    await page.click(button);
    const body = await got;
    assert.equal(await text(page, '#installFeedback'), `⏳ ${name} kuruluyor... Bu işlem 1-2 dakika sürebilir.`);
    assert.equal(await page.locator('.install-btn:disabled').count(), 4, 'every install button waits');
    give(reply);
    return body;
  };

  let body = await attempt('#btnInstallSelected', guides.codex.display_name, {
    json: {
      success: false, installed: false, provider: 'codex', binary: 'codex', binary_path: null,
      command: 'curl -fsSL https://example.invalid/x.sh | sh', login_hint: '', message: 'The install script failed.',
      output: 'curl: (6) <b>no host</b>'
    }
  });
  assert.deepEqual(body, { provider: 'codex' });
  await waitText(page, '#installFeedback',
    '⚠️ The install script failed.\n$ curl -fsSL https://example.invalid/x.sh | sh\n\ncurl: (6) <b>no host</b>');
  await page.waitForFunction(() => !document.querySelector('#btnInstallSelected').disabled);

  body = await attempt('#noCliBanner [data-install="claude-code"]', guides['claude-code'].display_name, {
    json: {
      success: true, installed: true, provider: 'claude-code', binary: 'claude', binary_path: '/x/claude',
      command: '', login_hint: 'claude /login', message: 'Claude Code installed.', output: ''
    }
  });
  assert.deepEqual(body, { provider: 'claude-code' });
  await waitText(page, '#installFeedback', '✅ Claude Code installed.\n👉 Sonraki adım: claude /login');

  await attempt('#noCliBanner [data-install="antigravity"]', guides.antigravity.display_name, { status: 404, body: 'Not Found' });
  await waitText(page, '#installFeedback', '❌ Kurulum başarısız oldu Not Found');
  await page.waitForFunction(() => !document.querySelector('#btnInstallSelected').disabled);
  await closeContext(ctx);
});

test('settings: saved, refused by the server, a failed request and a reply that is not JSON', async () => {
  const ctx = await newContext();
  fs.mkdirSync(path.join(home, '.vontari'), { recursive: true });
  fs.writeFileSync(path.join(home, '.vontari', 'provider_sessions.json'), JSON.stringify({ 'claude-code:room-a': 's-1' }));
  const page = await openDashboard(ctx);
  await page.click('#btnSettingsToggle');
  assert.ok(await visible(page, '#settingsPanel'));
  // Each stored room session with the command that continues it and a copy button.
  await waitText(page, '#sessionList .session code', 'claude --resume s-1');
  assert.equal(await text(page, '#sessionList .session .muted'), 'room-a · claude-code');
  assert.equal(await visible(page, '#sessionsEmpty'), false);
  fs.rmSync(path.join(home, '.vontari', 'provider_sessions.json'));

  const workspace = fs.mkdtempSync(path.join(home, 'ws-'));
  await page.fill('#inWorkspace', '  ' + workspace + '  ');
  await page.fill('#inModel', 'test-model');
  await page.fill('#inLocalUrl', '   ');
  await page.fill('#inLocalKey', 'sk-local');
  // While nobody is listed, the page says that anyone in the rooms can run the tools.
  assert.ok(await visible(page, '#openAccessLine'));
  await page.fill('#inAllowedUsers', ' u1, u2 ');
  const sent = page.waitForRequest((r) => r.url().endsWith('/api/settings'));
  await page.click('#btnSave');
  assert.deepEqual(postBody(await sent),
    { default_model: 'test-model', workspace_dir: workspace, local_api_url: '', local_api_key: 'sk-local',
      allowed_user_ids: 'u1, u2' });
  await waitText(page, '#saveLine', '✅ Ayarlar kaydedildi.');
  await page.waitForFunction(() => document.querySelector('#openAccessLine').classList.contains('hidden'));
  assert.deepEqual((await serverStatus(page)).allowed_user_ids, ['u1', 'u2']);
  // Everyone again, so the later tests' messages still run.
  await page.fill('#inAllowedUsers', '');
  await page.click('#btnSave');
  await page.waitForFunction(() => !document.querySelector('#openAccessLine').classList.contains('hidden'));
  assert.deepEqual((await serverStatus(page)).allowed_user_ids, []);
  assert.equal(await page.inputValue('#inLocalKey'), '');
  let s = await serverStatus(page);
  assert.equal(s.workspace_dir, workspace);
  assert.equal(s.default_model, 'test-model');
  assert.equal(s.has_local_api_key, true);
  await page.waitForFunction(() => document.querySelector('#inLocalUrl').value === 'http://127.0.0.1:11434/v1');

  const missing = path.join(home, 'no-such-folder');
  await page.fill('#inWorkspace', missing);
  await page.click('#btnSave');
  await waitTextStarts(page, '#saveLine', '❌ Belirtilen çalışma klasörü bulunamadı: ');
  assert.ok((await text(page, '#saveLine')).includes('no-such-folder'));
  assert.equal((await serverStatus(page)).workspace_dir, workspace, 'a refused folder changes nothing');

  await page.route('**/api/settings', (route) => route.abort());
  await page.click('#btnSave');
  await waitTextStarts(page, '#saveLine', '❌ Hata: ');
  await page.unroute('**/api/settings');

  await page.route('**/api/settings', (route) => route.fulfill({ status: 404, body: 'Not Found' }));
  await page.click('#btnSave');
  await waitText(page, '#saveLine', '❌ Hata: Not Found');
  await page.unroute('**/api/settings');

  await page.route('**/api/settings', (route) => route.fulfill({ status: 502, body: '' }));
  await page.click('#btnSave');
  await waitText(page, '#saveLine', '❌ Hata: Sunucu yanıtı okunamadı (HTTP 502)');
  await page.unroute('**/api/settings');

  // An empty workspace input clears the workspace.
  await page.fill('#inWorkspace', '');
  await page.click('#btnSave');
  await waitText(page, '#saveLine', '✅ Ayarlar kaydedildi.');
  s = await serverStatus(page);
  assert.equal(s.workspace_dir, null);
  await page.waitForFunction(() => !document.querySelector('#btnSave').disabled);
  await closeContext(ctx);
});

test('account dialog: empty and wrong secret, then sign-in against the fake service', async () => {
  const ctx = await newContext();
  const page = await openDashboard(ctx);
  assert.equal(await text(page, '#pillText'), 'Giriş Yap');
  await page.click('#accountPill');
  await page.locator('#modal').waitFor({ state: 'visible' });
  await waitText(page, '#credName', 'Giriş yapılmadı');
  assert.equal(await text(page, '#credKey'), 'Tanımlı anahtar yok');
  assert.equal(await text(page, '#credBadge'), 'Bağlı Değil');
  assert.equal(await visible(page, '#btnLogout'), false);

  assert.equal(await visible(page, '#inApiUrl'), false);
  await page.click('#btnCustomUrl');
  await page.waitForFunction((u) => document.querySelector('#inApiUrl').value === u, fakeUrl);

  await page.click('#btnVerify');
  assert.equal(await text(page, '#modalMsg'), 'Lütfen API Key ve API Secret bilgilerini girin.');

  await page.fill('#inApiKey', 'demo-key');
  await page.fill('#inApiSecret', 'wrong-secret');
  const wrong = page.waitForRequest((r) => r.url().endsWith('/api/credentials') && r.method() === 'POST');
  await page.click('#btnVerify');
  assert.deepEqual(postBody(await wrong), { api_url: fakeUrl, api_key: 'demo-key', api_secret: 'wrong-secret' });
  await waitTextStarts(page, '#modalMsg', '❌ API Key doğrulanamadı', 40000);
  assert.equal(await text(page, '#btnVerify'), 'Doğrula ve Bağlan');

  // Escape closes, the hero's Sign In opens again.
  await page.keyboard.press('Escape');
  await page.locator('#modal').waitFor({ state: 'hidden' });
  await page.click('#btnSignIn');
  await page.locator('#modal').waitFor({ state: 'visible' });
  // The earlier try's message is gone, the key stays, and the key field has the caret.
  assert.equal(await visible(page, '#modalMsg'), false);
  assert.equal(await text(page, '#modalMsg'), '');
  assert.equal(await page.inputValue('#inApiKey'), 'demo-key');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'inApiKey');

  // The eye shows the secret; Enter submits.
  await page.fill('#inApiSecret', ' demo-secret ');
  await page.click('#btnEye');
  assert.equal(await page.getAttribute('#inApiSecret', 'type'), 'text');
  // Sign-in also syncs the MCP settings: give it time on a busy machine.
  const signIn = page.waitForResponse(
    (r) => r.url().endsWith('/api/credentials') && r.request().method() === 'POST', { timeout: 40000 });
  await page.press('#inApiSecret', 'Enter');
  const reply = await signIn;
  assert.deepEqual(postBody(reply.request()), { api_url: fakeUrl, api_key: 'demo-key', api_secret: 'demo-secret' });
  const answer = await reply.json();
  assert.equal(answer.success, true, JSON.stringify(answer));
  await waitTextStarts(page, '#modalMsg', '✅ Bağlantı kuruldu (Demo Assistant). SignalR köprüsü ve MCP araçları aktif.');
  assert.equal(await page.inputValue('#inApiKey'), '');
  assert.equal(await page.inputValue('#inApiSecret'), '');
  await waitText(page, '#credName', 'Demo Assistant');
  assert.equal(await text(page, '#credKey'), 'Key: ********');
  assert.equal(await text(page, '#credBadge'), 'Bağlı');
  assert.ok(await visible(page, '#btnLogout'));

  // A click outside the box closes the dialog.
  await page.mouse.click(5, 5);
  await page.locator('#modal').waitFor({ state: 'hidden' });
  await waitText(page, '#heroTitle', 'Köprü Aktif & Dinliyor');
  assert.equal(await text(page, '#pillText'), 'Demo Assistant');
  assert.equal(await visible(page, '#btnSignIn'), false);
  assert.equal(await text(page, '#btnToggle'), '⏸ Duraklat');
  await closeContext(ctx);
});

test('pause and resume', async () => {
  const ctx = await newContext();
  const page = await openDashboard(ctx);
  await waitText(page, '#heroTitle', 'Köprü Aktif & Dinliyor');

  let toggled = page.waitForRequest((r) => r.url().endsWith('/api/bridge/toggle'));
  await page.click('#btnToggle');
  assert.equal(await text(page, '#heroTitle'), 'Köprü Duraklatıldı');
  assert.equal(await text(page, '#heroSub'), 'Gelen olaylar geçici olarak bekletiliyor. İstediğiniz an devam ettirebilirsiniz.');
  assert.equal(await text(page, '#btnToggle'), '▶ Devam Et');
  assert.ok(await page.locator('#hero').evaluate((el) => el.classList.contains('rings-hidden')));
  assert.deepEqual(postBody(await toggled), { running: false });
  await until('the bridge to pause', async () => (await serverStatus(page)).is_running === false);

  // A fresh page shows the paused bridge too.
  const other = await openDashboard(ctx);
  assert.equal(await text(other, '#heroTitle'), 'Köprü Duraklatıldı');

  toggled = page.waitForRequest((r) => r.url().endsWith('/api/bridge/toggle'));
  await page.click('#btnToggle');
  assert.equal(await text(page, '#heroTitle'), 'Köprü Aktif & Dinliyor');
  assert.deepEqual(postBody(await toggled), { running: true });
  await until('the bridge to resume', async () => (await serverStatus(page)).is_running === true);
  await closeContext(ctx);
});

// Pushes messages until the bridge (which connects on its own timer after sign-in) has answered one.
async function pushUntilAnswered(page, command, marker) {
  const card = page.locator('#stream .event', { hasText: marker });
  for (let i = 0; i < 30; i++) {
    await pushMessage(command);
    try {
      await card.first().waitFor({ state: 'attached', timeout: 2000 });
      return card.first();
    } catch { /* not connected yet */ }
  }
  throw new Error('no live event for ' + command);
}

test('a message pushed into the service shows up in the live feed, markup as text', async () => {
  const ctx = await newContext();
  const page = await openDashboard(ctx);
  await page.click('.engine[data-engine="shell"]');
  assert.ok(await visible(page, '#emptyState'));
  assert.equal(await text(page, '#eventCount'), '0');

  const marker = 'live-' + Date.now();
  const card = await pushUntilAnswered(page, `$ echo ${marker}`, marker);
  assert.equal(await card.locator('.room').count(), 1);
  const shown = await card.locator('.prompt').textContent();
  assert.ok(shown.startsWith('Demo Person: ') && shown.includes(`echo ${marker}`), shown);
  assert.equal((await card.locator('pre').textContent()).trim(), marker);
  assert.equal(await visible(page, '#emptyState'), false);
  const counted = Number(await text(page, '#eventCount'));
  assert.ok(counted >= 1);

  const html = `<img src=/x id=injected onerror="window.__pwned=1"><b>${marker}-bold</b>`;
  const markup = await pushUntilAnswered(page, `$ printf '%s' '${html}'`, `${marker}-bold`);
  assert.ok((await markup.locator('.prompt').textContent()).includes(html));
  assert.equal((await markup.locator('pre').textContent()), html);
  assert.equal(await page.locator('#injected, .event b:not(:first-child)').count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.ok(Number(await text(page, '#eventCount')) > counted);
  await closeContext(ctx);
});

// Every card's journal key, checked to be shown once.
async function uniqueKeys(page) {
  const keys = await page.locator('#stream .event').evaluateAll((cards) => cards.map((c) => c.dataset.key));
  assert.ok(keys.every((k) => k), 'every card has its key');
  assert.equal(new Set(keys).size, keys.length, 'no card is shown twice');
  return keys;
}

test('a reload shows the past cards once, with engine and duration, and the search box finds one', async () => {
  const ctx = await newContext();
  const page = await openDashboard(ctx);
  await page.click('.engine[data-engine="shell"]');
  const marker = 'past-' + Date.now();
  const live = await pushUntilAnswered(page, `$ echo ${marker}`, marker);
  assert.match(await live.locator('.meta').textContent(), /^shell · \d+(\.\d)? m?s$/);
  const markerKey = await live.getAttribute('data-key');
  const cards = page.locator('#stream .event', { hasText: marker });

  await page.reload();
  await page.locator('#app[data-status="loaded"]').waitFor({ state: 'attached' });
  const past = page.locator(`#stream .event[data-key="${markerKey}"]`);
  await past.waitFor({ state: 'attached' });
  assert.ok((await past.locator('.prompt').textContent()).includes(`echo ${marker}`));
  assert.equal((await past.locator('pre').textContent()).trim(), marker);
  assert.match(await past.locator('.meta').textContent(), /^shell · \d+(\.\d)? m?s$/);
  const shown = await uniqueKeys(page);
  assert.ok(shown.length >= 2, String(shown.length));
  assert.equal(await text(page, '#eventCount'), String(shown.length));

  // A message answered after the reload comes live, on top, next to the past ones.
  const next = 'after-' + Date.now();
  await pushUntilAnswered(page, `$ echo ${next}`, next);
  assert.ok((await page.locator('#stream .event').first().textContent()).includes(next));
  await uniqueKeys(page);

  const matching = await cards.count();
  await page.fill('#historySearch', marker);
  await page.press('#historySearch', 'Enter');
  await waitText(page, '#eventCount', String(matching));
  assert.equal(await page.locator('#stream .event').count(), matching);
  assert.equal(await past.count(), 1);
  // Query syntax is searched as words: no error, just no match.
  await page.fill('#historySearch', 'foo" OR *');
  await page.press('#historySearch', 'Enter');
  await page.locator('#noMatch').waitFor({ state: 'visible' });
  assert.equal(await page.locator('#stream .event').count(), 0);
  assert.equal(await visible(page, '#emptyState'), false);
  await page.fill('#historySearch', '');
  await page.press('#historySearch', 'Enter');
  await past.waitFor({ state: 'attached' });
  assert.equal(await page.locator('#stream .event', { hasText: next }).count() >= 1, true);
  await uniqueKeys(page);
  await closeContext(ctx);
});

test('the 101st event drops the oldest card while the counter keeps counting; Clear starts over', async () => {
  const ctx = await newContext();
  const page = await ctx.newPage();
  await page.route('**/api/history?*', (route) => route.fulfill({ json: { items: [], success: true } }));
  const events = [];
  for (let i = 0; i < 101; i++) {
    events.push({ room_title: `Room ${i}`, sender_name: `Sender ${i}`, prompt: `prompt ${i}`, response: `answer ${i}`, timestamp: 'şimdi' });
  }
  events.push({ room_title: '', sender_name: '', prompt: '<script>window.__pwned=1</script><i>x</i>', response: '', timestamp: 'şimdi' });
  let served = false;
  await page.route('**/api/events', (route) => {
    if (served) return route.fulfill({ status: 204, body: '' }); // tells the browser not to reconnect
    served = true;
    return route.fulfill({
      status: 200, headers: { 'Content-Type': 'text/event-stream' },
      body: ': ping\n\n' + events.map((e) => 'data: ' + JSON.stringify(e) + '\n\n').join('') + 'data: not json\n\n'
    });
  });
  await page.goto(`${base}/?token=${token}`);
  await waitText(page, '#eventCount', '102');
  assert.equal(await page.locator('#stream .event').count(), 100);
  const rooms = await page.locator('#stream .event .room').allTextContents();
  assert.equal(rooms[0], 'Yeni Konu');
  assert.equal(rooms[1], 'Room 100');
  assert.equal(rooms[99], 'Room 2');
  assert.ok(!rooms.includes('Room 0') && !rooms.includes('Room 1'));
  const newest = page.locator('#stream .event').first();
  assert.equal(await newest.locator('.prompt').textContent(), 'Kullanıcı: <script>window.__pwned=1</script><i>x</i>');
  assert.equal(await newest.locator('pre').textContent(), 'İşleniyor...');
  assert.equal(await newest.locator('i, script').count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);

  await page.click('#btnClear');
  assert.equal(await page.locator('#stream .event').count(), 0);
  assert.equal(await text(page, '#eventCount'), '0');
  assert.ok(await visible(page, '#emptyState'));
  await closeContext(ctx);
});

test('quick test with the shell engine, and a reply that is not JSON', async () => {
  const ctx = await newContext();
  const page = await openDashboard(ctx);
  await page.click('.engine[data-engine="shell"]');
  await page.click('#tabTest');
  assert.equal(await text(page, '#testOutput'), 'Seçili motoru Vontari üzerinden geçmeden denemek için aşağıya bir istem yazın.');

  await page.press('#testPrompt', 'Enter'); // empty: nothing happens
  assert.equal(await page.locator('#btnSend').isDisabled(), false);

  await page.fill('#testPrompt', 'sleep 1; echo quick-$((20+22))');
  const sent = page.waitForRequest((r) => r.url().endsWith('/api/test'));
  await page.press('#testPrompt', 'Enter');
  assert.deepEqual(postBody(await sent), { prompt: 'sleep 1; echo quick-$((20+22))', provider: 'shell' });
  assert.equal(await text(page, '#btnSend'), 'Bekleyin...');
  assert.ok(await page.locator('#btnSend').isDisabled());
  assert.equal(await text(page, '#testOutput'), '⏳ "sleep 1; echo quick-$((20+22))" yanıtlanıyor...');
  await waitText(page, '#testOutput', 'quick-42\n');
  assert.equal(await text(page, '#btnSend'), 'Gönder');

  await page.fill('#testPrompt', 'exit 3');
  await page.click('#btnSend');
  await waitTextStarts(page, '#testOutput', 'Exit status: ');

  await page.route('**/api/test', (route) => route.fulfill({ status: 404, body: 'Not Found' }));
  await page.fill('#testPrompt', 'echo hi');
  await page.click('#btnSend');
  await waitText(page, '#testOutput', '❌ Hata: Not Found');
  await page.unroute('**/api/test');

  await page.route('**/api/test', (route) => route.fulfill({ status: 200, body: '<h1>oops</h1>' }));
  await page.click('#btnSend');
  await waitText(page, '#testOutput', '❌ Hata: <h1>oops</h1>');
  assert.equal(await page.locator('#testOutput h1').count(), 0);
  await closeContext(ctx);
});

test('update badge, autostart and the permission banner, with made-up replies', async () => {
  const ctx = await newContext();
  const page = await ctx.newPage();
  await page.route('**/api/update/check', (route) => route.fulfill({
    json: { changelog: 'Faster <b>answers</b>', current_version: '0.1.1', download_url: null, latest_version: '0.2.0', update_available: true }
  }));
  await page.route('**/api/status', async (route) => {
    const r = await route.fetch();
    const s = await r.json();
    s.permissions = { ...s.permissions, is_macos_tcc_issue: true, blocked_paths: ['/Users/a/Documents', '/Users/a/Desktop'], executable_path: '/opt/vrr/bin' };
    await route.fulfill({ response: r, json: s });
  });
  await page.goto(`${base}/?token=${token}`);

  await waitText(page, '#updateBadge', '✨ v0.2.0 hazır');
  assert.equal(await page.getAttribute('#updateBadge', 'title'), 'Faster <b>answers</b>');
  let finish;
  await page.route('**/api/update/apply', async (route) => { await new Promise((r) => { finish = r; }); await route.fulfill({ json: { error: 'Güncelleme uygulanamadı: disk full', success: false } }); });
  await page.click('#updateBadge');
  await waitText(page, '#updateBadge', '⏳ İndiriliyor...');
  assert.ok(await page.locator('#updateBadge').isDisabled());
  await until('the update request', () => finish);
  finish();
  await waitText(page, '#toast', 'Güncelleme uygulanamadı: disk full');
  assert.ok(await page.locator('#toast').evaluate((el) => el.classList.contains('error')));
  await waitText(page, '#updateBadge', '✨ v0.2.0 hazır');

  await page.locator('#permBanner').waitFor({ state: 'visible' });
  assert.equal(await text(page, '#permDetails'), 'Blocked: /Users/a/Documents, /Users/a/Desktop\nBinary: /opt/vrr/bin');
  await page.route('**/api/system/reveal-binary', (route) => route.fulfill({ json: { error: 'no file manager', success: false } }));
  await page.click('#btnReveal');
  await waitText(page, '#toast', 'no file manager');
  await page.route('**/api/service/restart', (route) => route.fulfill({ json: { message: 'x', restarting: true, success: true } }));
  await page.click('#btnRestart');
  assert.equal(await text(page, '#toast'), '🔄 Servis yeniden başlatılıyor, yeniden bağlanılıyor...');
  assert.ok(await page.locator('#btnRestart').isDisabled());
  await waitText(page, '#toast', '✅ Servis yeniden başlatıldı ve hazır.');

  assert.equal(await text(page, '#btnAutostart'), '🚀 Otomatik Başlat');
  await page.route('**/api/service/install', (route) => route.fulfill({ json: { installed: true, message: 'Autostart on.', success: true } }));
  await page.click('#btnAutostart');
  await waitText(page, '#btnAutostart', '✅ Otomatik Başlat');
  assert.equal(await text(page, '#toast'), 'Autostart on.');
  await page.route('**/api/service/uninstall', (route) => route.fulfill({ status: 200, body: '' }));
  await page.click('#btnAutostart'); // asks first; the test accepts
  await waitText(page, '#toast', 'Servis işlemi başarısız oldu: Sunucu yanıtı okunamadı (HTTP 200)');
  assert.equal(await text(page, '#btnAutostart'), '✅ Otomatik Başlat');
  await closeContext(ctx);
});

test('screenshots in both languages, and the narrow window', async () => {
  const ctx = await newContext();
  const page = await openDashboard(ctx);
  await page.click('.engine[data-engine="shell"]');
  await pushUntilAnswered(page, "$ echo 'Merhaba! Köprü çalışıyor.'", 'Köprü çalışıyor');
  await pushUntilAnswered(page, "$ printf 'build: ok\\ntests: 42 passed, 0 failed\\n'", '42 passed');
  await waitText(page, '#heroTitle', 'Köprü Aktif & Dinliyor');
  await page.screenshot({ path: path.join(SCREENSHOTS, 'dashboard-tr.png') });

  await page.click('#langEn');
  await waitText(page, '#heroTitle', 'Bridge Active & Listening');
  await page.screenshot({ path: path.join(SCREENSHOTS, 'dashboard-en.png') });
  await page.click('#langTr');
  await until('the server to speak Turkish', async () => (await serverStatus(page)).language === 'tr');

  await page.setViewportSize({ width: 390, height: 844 });
  await sleep(200);
  const [scrollWidth, innerWidth] = await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
  assert.ok(scrollWidth <= innerWidth, `no sideways scrolling (${scrollWidth} > ${innerWidth})`);
  for (const sel of ['#hero', '#engineSection', '#workspace']) {
    const box = await page.locator(sel).boundingBox();
    assert.ok(box && box.width <= innerWidth && box.x >= 0, sel);
  }
  await page.screenshot({ path: path.join(SCREENSHOTS, 'dashboard-narrow.png'), fullPage: true });
  await closeContext(ctx);
});

test('an answer shows the usage its engine reported, and the totals panel sums it', async () => {
  // The fake claude, found in a folder of the home where the real tool would be installed.
  const bin = path.join(home, '.local', 'bin');
  fs.mkdirSync(bin, { recursive: true });
  const linked = path.join(bin, 'claude');
  fs.symlinkSync(path.join(root, 'tests/fakes/tools/claude'), linked);
  const ctx = await newContext();
  try {
    const page = await openDashboard(ctx);
    await page.click('.engine[data-engine="claude-code"]');
    const marker = 'usage-' + Date.now();
    // Choosing the engine makes the bridge look for the tool again (it was missing so far);
    // should a run still fail, its card shows no usage, since the tool reported none.
    const card = await pushUntilAnswered(page, marker, `claude answered: `);
    const used = await card.locator('.usage').textContent();
    // 12 fresh input tokens, 100 written to and 2,000 read from the cache; 34 out; $0.0123.
    assert.match(used, /^2[.,]112 (giriş tokenı|tokens in) · 34 (çıkış tokenı|tokens out) · \$0\.0123$/);

    const r = await page.request.get(base + '/api/usage', { headers: { Authorization: 'Bearer ' + token } });
    const report = await r.json();
    assert.equal(report.success, true);
    assert.ok(report.day.answers >= 1 && report.day.input_tokens === 2112 * report.day.answers, JSON.stringify(report));
    assert.deepEqual(report.month, report.day);
    await page.locator('#usageTotals').waitFor({ state: 'visible' });
    await until('the totals panel', async () => /\$0\.\d{4}/.test(await text(page, '#usageDay')));
    assert.match(await text(page, '#usageMonth'), /(giriş tokenı|tokens in)/);
    await page.screenshot({ path: path.join(SCREENSHOTS, 'dashboard-usage.png') });
  } finally {
    fs.rmSync(linked, { force: true });
    await closeContext(ctx);
  }
});

test('sign-out', async () => {
  const ctx = await newContext();
  const page = await openDashboard(ctx);
  await page.click('#accountPill');
  await page.locator('#btnLogout').waitFor({ state: 'visible' });
  const out = page.waitForRequest((r) => r.url().endsWith('/api/credentials/logout'));
  await page.click('#btnLogout');
  await out;
  await waitText(page, '#modalMsg', 'Oturum kapatıldı ve kayıtlı kimlik bilgileri temizlendi.');
  await waitText(page, '#credName', 'Giriş yapılmadı');
  assert.equal(await visible(page, '#btnLogout'), false);
  await page.click('#modalClose');
  await waitText(page, '#heroTitle', 'Hesap Bağlantısı Bekleniyor');
  assert.equal(await text(page, '#pillText'), 'Giriş Yap');
  assert.equal((await serverStatus(page)).is_authenticated, false);
  await closeContext(ctx);
});
