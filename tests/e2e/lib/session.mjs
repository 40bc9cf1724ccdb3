// One program under test: private XDG folders, a WebKitWebDriver of its own,
// and a WebDriver session on the test build started with --automation.
import { execFileSync, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Capabilities, WebDriver } from 'selenium-webdriver';
import * as http from 'selenium-webdriver/http/index.js';
import { artifactsRoot, binaryPath, slug } from './paths.mjs';
import { freePort, processesWith, terminate } from './proc.mjs';
import { waitFor, withDeadline } from './wait.mjs';

const xdgFolders = {
  XDG_DATA_HOME: 'data',
  XDG_CONFIG_HOME: 'config',
  XDG_RUNTIME_DIR: 'runtime',
  XDG_CACHE_HOME: 'cache',
  // Saves without a chosen folder land here, never in the real ~/Downloads.
  XDG_DOWNLOAD_DIR: 'default-downloads',
};

// The keychain outlives each program under test; a session starts as a new
// installation would, with no tokens stored by an earlier test.
function clearKeychain() {
  try {
    execFileSync('secret-tool', ['clear', 'service', 'com.norvu.desktop'], { stdio: 'ignore', timeout: 5000 });
  } catch {
    // No keyring on the bus: nothing to clear.
  }
}

function privateFolder(folder) {
  fs.mkdirSync(folder, { recursive: true });
  fs.chmodSync(folder, 0o700);
  return folder;
}

export class Session {
  constructor(name) {
    this.name = name;
    this.id = randomBytes(8).toString('hex');
    this.marker = `NORVU_E2E_SESSION=${this.id}`;
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), 'norvu-e2e-'));
    fs.chmodSync(this.root, 0o700);
    this.dirs = {};
    const xdg = {};
    for (const [key, sub] of Object.entries(xdgFolders)) {
      xdg[key] = this.dirs[sub] = privateFolder(path.join(this.root, sub));
    }
    this.env = { ...process.env, ...xdg, NORVU_E2E_SESSION: this.id };
    clearKeychain();
    this.logDir = path.join(artifactsRoot, slug(name));
    fs.rmSync(this.logDir, { recursive: true, force: true });
    fs.mkdirSync(this.logDir, { recursive: true });
    this.driver = null;
    this.driverProcess = null;
    this.logFd = null;
    this.extraLaunches = 0;
  }

  // Resolved path of the program, as /proc/<pid>/exe names it.
  get exe() {
    return fs.realpathSync(binaryPath);
  }

  // Program processes of this session (the web processes are other executables).
  programPids() {
    return processesWith(this.marker, { exe: this.exe });
  }

  // The driver's log also holds the program's stdout and stderr.
  get programLog() {
    return path.join(this.logDir, 'program.log');
  }

  readProgramLog() {
    return fs.readFileSync(this.programLog, 'utf8');
  }

  artifact(file) {
    return path.join(this.logDir, file);
  }

  // `launcher`: an executable the driver starts instead of the program, which
  // runs the program itself (it is still found by its executable).
  // `panelPage`: false for a build whose page is not the main panel (a
  // benchmark's page), which never pushes settings.
  async start({ args = [], env = {}, launcher = binaryPath, panelPage = true } = {}) {
    if (!fs.existsSync(binaryPath)) {
      throw new Error(`no test build at ${binaryPath}: configure build/test and build it first`);
    }
    Object.assign(this.env, env);
    // Appended: a program started again on the same folders adds to the log.
    this.logFd = fs.openSync(this.programLog, 'a');
    const logStart = fs.fstatSync(this.logFd).size;
    const port = await freePort();
    this.driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
      env: this.env,
      stdio: ['ignore', this.logFd, this.logFd],
    });
    const url = `http://127.0.0.1:${port}`;
    await waitFor(
      async () => {
        const response = await fetch(`${url}/status`);
        return (await response.json()).value?.ready === true;
      },
      { timeout: 10000, what: 'WebKitWebDriver to answer /status' },
    );
    const capabilities = new Capabilities({
      'webkitgtk:browserOptions': { binary: launcher, args: ['--automation', ...args] },
    });
    const executor = new http.Executor(new http.HttpClient(url));
    this.driver = WebDriver.createSession(executor, capabilities);
    await withDeadline(this.driver.getSession(), 30000, 'creating the WebDriver session');
    await this.driver.manage().setTimeouts({ script: 20000 });
    await waitFor(
      () =>
        this.driver.executeScript(
          'return document.readyState === "complete" && typeof window.__NORVU_IPC__ === "object"',
        ),
      { timeout: 15000, what: 'the main panel page and its bridge' },
    );
    // The panel's page pushes the stored settings and hotkeys when it starts;
    // a test's own pushes must come after it, not race it. The hotkey push is
    // the last step, and the hotkey service logs it.
    if (!panelPage) return this;
    await waitFor(
      () => /\[shortcut\] 已注册 \d+ 个转换热键/.test(fs.readFileSync(this.programLog).subarray(logStart).toString('utf8')),
      { timeout: 15000, what: "the main panel's start-up settings push" },
    );
    // The panel shows its loading line until the session check ends; a
    // test's clicks are for the panel after it.
    await waitFor(() => this.driver.executeScript('return document.querySelector(".convert-panel--loading") === null'), {
      timeout: 15000,
      what: 'the main panel past its loading line',
    });
    return this;
  }

  // Ends the WebDriver session, then every process this session started
  // (driver, program, web processes, second launches), then its folders.
  async stop() {
    await this.end();
    fs.rmSync(this.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  }

  // Like stop(), but the folders stay: start() runs the program again on them.
  async end() {
    if (this.driver) {
      await withDeadline(this.driver.quit(), 10000, 'quitting the WebDriver session').catch(() => {});
      this.driver = null;
    }
    await terminate(processesWith(this.marker));
    if (this.driverProcess && this.driverProcess.exitCode === null) this.driverProcess.kill('SIGKILL');
    if (this.logFd !== null) {
      fs.closeSync(this.logFd);
      this.logFd = null;
    }
  }
}

// Starts a session for test `name`; on a failed start everything is cleaned up.
export async function startSession(name, options = {}) {
  const session = new Session(name);
  try {
    return await session.start(options);
  } catch (error) {
    await session.stop();
    throw error;
  }
}

// Runs `body(session)` with a session of its own for test context `t`, and
// stops everything afterwards whatever happened.
export async function withSession(t, body, options = {}) {
  const session = await startSession(t.name, options);
  try {
    return await body(session);
  } finally {
    await session.stop();
  }
}

// Switches the session's driver from the main panel to the reminder's page
// once the program has made its window; answers the reminder's handle.
export async function switchToReminder(driver, panelHandle) {
  const handle = await waitFor(
    async () => (await driver.getAllWindowHandles()).find((h) => h !== panelHandle),
    { what: "the reminder's window handle" },
  );
  await driver.switchTo().window(handle);
  await waitFor(
    () => driver.executeScript(
      `return document.readyState === 'complete' && window.__NORVU_IPC__?.label === 'float-notify'
         && document.querySelector('.float-notify') !== null`,
    ),
    { what: "the reminder's page" },
  );
  return handle;
}

// Launches the program a second time, as a person would (no --automation),
// with the same user and XDG folders, and `env` on top (a launcher's
// DESKTOP_STARTUP_ID). Resolves with its exit code and output.
export function startSecondInstance(session, args = [], { timeout = 20000, env = {} } = {}) {
  const n = ++session.extraLaunches;
  const log = session.artifact(`launch-${n}.log`);
  return new Promise((resolve, reject) => {
    const fd = fs.openSync(log, 'w');
    const child = spawn(binaryPath, args, { env: { ...session.env, ...env }, stdio: ['ignore', fd, fd] });
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`second launch did not exit within ${timeout} ms (log: ${log})`));
    }, timeout);
    child.on('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      fs.closeSync(fd);
      resolve({ code, signal, pid: child.pid, output: fs.readFileSync(log, 'utf8') });
    });
  });
}
