// The answer page in a real browser: kelvarin-cli signs account 10002 in against the sandbox,
// the platform asks a captcha, the webhook's notice brings the link, Debian's Chromium (headless,
// at a phone's width) opens it, a wrong answer brings the next image, the right one lets the
// account play: moves rise in /metrics and /healthz answers 200.
// usage: node answer_page.test.cjs KELVARIN_CLI KELVARIN_SANDBOX [--shot FILE]
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');

const [cli, sandbox] = process.argv.slice(2, 4);
const shotAt = process.argv.indexOf('--shot');
const shot = shotAt > 0 ? process.argv[shotAt + 1] : null;
const browserPath = process.env.KELVARIN_CHROMIUM || '/usr/bin/chromium';

let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch {
  console.log('SKIP: playwright-core is not installed (scripts/install-deps)');
  process.exit(77);
}
if (!fs.existsSync(browserPath)) {
  console.log(`SKIP: no Chromium at ${browserPath} (scripts/install-deps)`);
  process.exit(77);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvarin-answer-page-'));
const children = [];
let browser = null;
let receiver = null;

function start(command, args, options, logName) {
  const log = fs.openSync(path.join(work, logName), 'w');
  const child = spawn(command, args, {
    ...options,
    stdio: [options.input !== undefined ? 'pipe' : 'ignore', log, log],
    detached: true, // a session of its own: no terminal to ask on
  });
  if (options.input !== undefined) {
    child.stdin.end(options.input);
  }
  children.push(child);
  return child;
}

function logText(name) {
  return fs.readFileSync(path.join(work, name), 'utf8');
}

async function waitFor(what, check, seconds = 60) {
  const until = Date.now() + seconds * 1000;
  for (;;) {
    const value = await check();
    if (value) {
      return value;
    }
    if (Date.now() > until) {
      throw new Error(`timed out waiting for ${what}`);
    }
    await new Promise((done) => setTimeout(done, 100));
  }
}

async function get(url) {
  const answer = await fetch(url);
  return { status: answer.status, text: await answer.text() };
}

// The answer's POST has been answered (the page waits for the platform's verdict first).
function posted(page) {
  return page.waitForResponse((response) => response.request().method() === 'POST' &&
    new URL(response.url()).pathname === '/answer', { timeout: 20000 });
}

function lastCaptcha() {
  const found = [...logText('sandbox.log').matchAll(/captcha for 10002: (\S+)/g)];
  return found.length ? { count: found.length, answer: found[found.length - 1][1] } : null;
}

async function main() {
  const scale = '100';
  start(sandbox, ['--port', '0', '--time-scale', scale], {}, 'sandbox.log');
  const sandboxPort = await waitFor('the sandbox', () =>
    (logText('sandbox.log').match(/listening on 127\.0\.0\.1:(\d+)/) || [])[1]);

  const notices = [];
  receiver = http.createServer((request, response) => {
    let body = '';
    request.on('data', (chunk) => {
      body += chunk;
    });
    request.on('end', () => {
      notices.push(JSON.parse(body));
      response.writeHead(204).end();
    });
  });
  await new Promise((done) => receiver.listen(0, '127.0.0.1', done));
  const hook = `http://127.0.0.1:${receiver.address().port}/hook`;

  fs.mkdirSync(path.join(work, 'run'), { mode: 0o700 });
  start(cli, ['--home', path.join(work, 'home'), '--account', '10002', '--password-stdin',
    '--time-scale', scale, '--answer-page', '0', '--metrics', '0', '--notify-webhook', hook,
    '--run-for', '600m'], {
    input: 'kelvarin-demo\n',
    env: {
      ...process.env,
      http_proxy: `http://127.0.0.1:${sandboxPort}`, // the game's proxy: the webhook goes around it
      no_proxy: '',
      KELVARIN_KEY_FILE: path.join(work, 'hash.key'),
      XDG_RUNTIME_DIR: path.join(work, 'run'),
    },
  }, 'cli.log');
  const metrics = await waitFor('the metrics address', () =>
    (logText('cli.log').match(/metrics on (http:\/\/[0-9.:]+)\/metrics/) || [])[1]);

  const needed = await waitFor('the notice', () =>
    notices.find((notice) => notice.event === 'person_needed'));
  if (needed.account !== 10002 || !/\/answer\?code=[0-9a-f]{32}$/.test(needed.link)) {
    throw new Error(`a notice without its link: ${JSON.stringify(needed)}`);
  }
  if ((await get(`${metrics}/healthz`)).status !== 503) {
    throw new Error('/healthz is not 503 while a person is needed');
  }

  browser = await chromium.launch({
    executablePath: browserPath,
    headless: true,
    args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
  });
  const context = await browser.newContext({
    viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, locale: 'zh-CN',
  });
  const page = await context.newPage();
  await page.goto(needed.link);
  await page.waitForSelector('img[alt="验证码"]');
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  if (width > 390) {
    throw new Error(`the page is wider than the phone: ${width}px`);
  }
  const loaded = await page.evaluate(() => document.querySelector('img').naturalWidth);
  if (!loaded) {
    throw new Error('the captcha image did not load');
  }
  if (shot) {
    await page.screenshot({ path: shot });
  }

  // "换一张": another image, fetched by the sign-in that waits.
  const before = lastCaptcha();
  await Promise.all([page.waitForResponse((response) => response.request().method() === 'POST',
    { timeout: 20000 }), page.click('button:has-text("换一张")')]);
  await waitFor('another image', () => lastCaptcha().count > before.count);
  await page.waitForSelector('img[alt="验证码"]');

  // A wrong answer: the page comes back with the next image and says so.
  const first = lastCaptcha();
  const wrong = first.answer === 'WRNG' ? 'WRNX' : 'WRNG';
  await page.fill('input[name="answer"]', wrong);
  await Promise.all([posted(page), page.click('button:has-text("确定")')]);
  await waitFor('the next image', () => {
    const now = lastCaptcha();
    return now && now.count > first.count;
  });
  await page.waitForSelector('text=验证码有误, 请重新输入', { timeout: 20000 });

  // The right one.
  const right = lastCaptcha().answer;
  await page.fill('input[name="answer"]', right);
  await Promise.all([posted(page), page.click('button:has-text("确定")')]);
  await page.waitForSelector('text=验证码正确', { timeout: 20000 });
  if ((await context.cookies()).length !== 0) {
    throw new Error('the page set a cookie');
  }
  // Its link is spent.
  const again = await page.goto(needed.link);
  if (again.status() !== 410) {
    throw new Error(`a spent link answered ${again.status()}`);
  }

  await waitFor('moves in /metrics', async () => {
    const text = (await get(`${metrics}/metrics`)).text;
    const moves = Number((text.match(/^kelvarin_moves_total\{[^}]*\} (\d+)$/m) || [])[1] || 0);
    return moves > 0;
  }, 120);
  await waitFor('/healthz 200', async () => (await get(`${metrics}/healthz`)).status === 200);
  await waitFor('the notice that the need is over', () =>
    notices.find((notice) => notice.event === 'person_no_longer_needed'));
  console.log('ok   the answer page in Chromium: a wrong answer, the right one, play again');
}

main()
  .then(() => 0, (error) => {
    console.log(`FAIL ${error.message}`);
    for (const name of ['cli.log', 'sandbox.log']) {
      try {
        console.log(`--- ${name}\n${logText(name).split('\n').slice(-30).join('\n')}`);
      } catch {
        // not started
      }
    }
    return 1;
  })
  .then(async (status) => {
    if (browser) {
      await browser.close();
    }
    if (receiver) {
      receiver.close();
    }
    for (const child of children) {
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch {
        // gone already
      }
    }
    await new Promise((done) => setTimeout(done, 300));
    fs.rmSync(work, { recursive: true, force: true });
    process.exit(status);
  });
