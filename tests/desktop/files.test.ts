// Saving and opening projects in the real program: Ctrl+S asks the native save dialog (answered through the
// shell's dialog test hook), the file lands on disk, a restart reopens it, a broken file does not replace
// the open project.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { appendFileSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDesktop, waitFor, type Desktop } from './driver';

const dialogHookVar = 'TW_TEST_DIALOG_ANSWERS';
const lastProjectFile = join('.config', 'com.tarnwick.mindmapapp', '.last_project');
const shots = join(process.cwd(), 'test-results');

const pressCtrl = (app: Desktop, key: string, shift = false) =>
  app.run(`window.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], ctrlKey: true, shiftKey: arguments[1], bubbles: true, cancelable: true }))`, key, shift);
const projectName = (app: Desktop) => app.run<string>('return document.querySelector(".project-name-input").value');
const toastText = (app: Desktop) => waitFor(() => app.run<string | null>('const t = document.querySelector(".toast"); return t && t.textContent'));
const setName = (app: Desktop, name: string) => app.run(`
  const input = document.querySelector('.project-name-input');
  const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  set.call(input, arguments[0]);
  input.dispatchEvent(new Event('input', { bubbles: true }));`, name);

describe('saving and opening in the desktop program', () => {
  const outside = mkdtempSync(join(tmpdir(), 'tw-frame-files-'));
  let answers = join(outside, 'dialog-answers.txt');
  const saved = join(outside, 'Quarterly plan.twkm');
  let app: Desktop;
  let lastRecord = '';

  beforeAll(async () => {
    writeFileSync(answers, '');
    app = await startDesktop({ env: { [dialogHookVar]: answers } });
    await waitFor(() => app.run<boolean>('return !!document.querySelector(".toolbar .project-name-input")'));
    await new Promise((r) => setTimeout(r, 1000)); // fonts and first layout
  });
  afterAll(async () => {
    await app?.stop();
  });

  it('shows the main view on first start', async () => {
    await app.screenshot(join(shots, 'desktop-frame-first-start.png'));
    expect(await projectName(app)).toBe('Untitled Mind Map');
    expect(await app.run<number>('return document.querySelectorAll(".mind-map-node").length')).toBe(1);
  });

  it('Ctrl+S on a new project asks where to save and writes the project file there', async () => {
    await setName(app, 'Quarterly plan');
    appendFileSync(answers, saved + '\n');
    await pressCtrl(app, 's');
    expect(await toastText(app)).toBe('Saved');
    const text = readFileSync(saved, 'utf8');
    const data = JSON.parse(text);
    expect(data.projectName).toBe('Quarterly plan');
    expect(data.version).toBe(1);
    // Pretty-printed, two spaces per level.
    expect(text.startsWith('{\n  "')).toBe(true);
    expect(await app.run<number>('return document.querySelectorAll(".toolbar-dirty-dot").length')).toBe(0);
    await app.screenshot(join(shots, 'desktop-frame-saved.png'));
    lastRecord = readFileSync(join(app.home, lastProjectFile), 'utf8');
    expect(JSON.parse(lastRecord)).toEqual({ type: 'local', path: saved });
  });

  it('a restart reopens the file just saved', async () => {
    await app.stop();
    // Each run of the program reads the answers from the first line: the new run gets a file of its own.
    answers = join(outside, 'dialog-answers-2.txt');
    writeFileSync(answers, '');
    app = await startDesktop({ files: { [lastProjectFile]: lastRecord }, env: { [dialogHookVar]: answers } });
    await waitFor(async () => (await app.run<string>('const i = document.querySelector(".project-name-input"); return i && i.value')) === 'Quarterly plan');
    await new Promise((r) => setTimeout(r, 1000)); // the new window's first paint, for the screenshot below
  });

  it('Open of a broken file reports the failure and keeps the open project', async () => {
    const broken = join(outside, 'broken.twkm');
    writeFileSync(broken, '{ "projectName": "Broken", ');
    appendFileSync(answers, broken + '\n');
    await pressCtrl(app, 'o');
    expect(await toastText(app)).toBe('Open failed');
    expect(await projectName(app)).toBe('Quarterly plan');
    await app.screenshot(join(shots, 'desktop-frame-open-failed.png'));
  });
});
