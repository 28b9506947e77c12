// The formula and action editors in the properties sidebar: what a person types, what is stored and what
// the canvas then shows.
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { shotPath } from './harness';
import { find, node, openProject, openSidebarOn, savedProject, storedTree } from './sidebarPage';

const drawnText = (page: Page, id: string) =>
  page.locator(`.mind-map-node[data-node-id="${id}"] .node-text-content`).innerText();
const saves = (page: Page) => page.evaluate(() => (window as any).__tw.calls.filter((c: any) => c.cmd === 'save_project').length as number);

describe('formula editor', () => {
  test('a typed formula is stored with "=" and computes on screen; edit, remove, errors, other keys', async () => {
    const s = await openProject(node('root', 'Plan', {}, [
      node('a', 'Alpha', { formulas: { 'vars.total': '=1+1' } }, [node('a1', 'One', { progress: 40 }), node('a2', 'Two', { progress: 80 })]),
      node('b', 'Beta'),
    ]));
    try {
      const { page } = s;
      await openSidebarOn(page, 'a');
      const fe = page.locator('.formula-editor');
      // A key outside the eight is listed under the key itself.
      expect(await fe.locator('.formula-entry-label').allInnerTexts()).toEqual(['VARS.TOTAL']);

      await fe.locator('.prop-action-btn', { hasText: '+ Add formula' }).click();
      expect(await fe.locator('.formula-prop-select').inputValue()).toBe('progress');
      await fe.locator('.formula-input').fill('AVG_CHILDREN(SELF)');
      await fe.locator('.formula-input').press('Enter');
      expect(find(await storedTree(page), 'a')!.formulas).toEqual({ 'vars.total': '=1+1', progress: '=AVG_CHILDREN(SELF)' });
      const progressEntry = fe.locator('.formula-entry', { hasText: 'Progress' });
      await expect.poll(() => progressEntry.locator('.formula-result').innerText()).toBe('= 60');
      await expect.poll(() => page.locator('.mind-map-node[data-node-id="a"] .node-progress-bar text').textContent()).toBe('60%');
      await fe.screenshot({ path: shotPath('editor-formula') });

      // A formula in error shows the message and the error border while edited.
      await progressEntry.locator('.formula-display').click();
      await progressEntry.locator('.formula-input').fill('=AVG_CHILDREN(');
      await progressEntry.locator('.formula-input').press('Enter');
      await progressEntry.locator('.formula-error').waitFor();
      await progressEntry.locator('.formula-display').click();
      expect(await progressEntry.locator('.formula-input').getAttribute('class')).toContain('formula-input-error');

      // A draft does not follow the selection to another node.
      await openSidebarOn(page, 'b');
      expect(await page.locator('.formula-input').count()).toBe(0);
      await openSidebarOn(page, 'a');
      expect(await progressEntry.locator('.formula-input').count()).toBe(0);

      // Clearing a formula's text removes it; × removes at once.
      await progressEntry.locator('.formula-display').click();
      await progressEntry.locator('.formula-input').fill('  ');
      await progressEntry.locator('.formula-input').press('Enter');
      await fe.locator('.formula-entry', { hasText: 'vars.total' }).locator('.formula-remove-btn').click();
      expect(await fe.locator('.formula-entry').count()).toBe(0);
      expect(find(await storedTree(page), 'a')!.formulas).toEqual({});

      await fe.locator('.formula-hints-toggle').click();
      expect(await fe.locator('.formula-hints-toggle').innerText()).toBe('Hide function reference');
      expect(await fe.locator('.formula-hint-row').count()).toBe(17);
      await fe.locator('.prop-action-btn', { hasText: '+ Add formula' }).click();
      await fe.locator('.formula-input').fill('=COUNT_CHILDREN(SELF)');
      await fe.screenshot({ path: shotPath('editor-formula-add-form') });
    } finally {
      await s.close();
    }
  });
});

describe('action editor', () => {
  test('a template saved and run with ▶; parse and validation errors keep the form; switch and interval', async () => {
    const s = await openProject(node('root', 'Plan', {}, [node('a', 'Alpha'), node('b', 'Beta')]));
    try {
      const { page } = s;
      await openSidebarOn(page, 'a');
      const ae = page.locator('.action-editor');
      await ae.locator('.prop-action-btn', { hasText: '+ Add action script' }).click();
      expect(await ae.locator('.action-json-input').evaluate((e) => e === document.activeElement)).toBe(true);
      expect(await ae.locator('.action-template-btn').allInnerTexts()).toEqual(
        ['Create child', 'Counter', 'Spawn with loop', 'Toggle state', 'Cleanup children', 'HP damage (game)']);
      await ae.locator('.action-ref-toggle').click();
      await page.locator('.sidebar-content').screenshot({ path: shotPath('editor-action-form') });
      await ae.locator('.action-ref-toggle').click();
      await ae.locator('.action-template-btn', { hasText: 'Counter' }).click();
      expect(await ae.locator('.action-name-input').inputValue()).toBe('Counter');
      expect(JSON.parse(await ae.locator('.action-json-input').inputValue())).toEqual([
        { increment: 'vars.count' }, { set: 'text', value: '=CONCAT("Count: ", self.vars.count)' }]);
      await ae.locator('.action-save-btn').click();
      const entry = ae.locator('.action-entry');
      expect(await entry.locator('.action-entry-name').innerText()).toBe('Counter');
      expect(await entry.locator('.action-entry-trigger').innerText()).toBe('On Click');
      expect(await entry.locator('.action-entry-preview').innerText()).toBe('2 steps');
      await entry.locator('.action-run-btn').click();
      await expect.poll(() => drawnText(page, 'a')).toBe('Count: 1');
      await entry.locator('.action-run-btn').click();
      await expect.poll(() => drawnText(page, 'a')).toBe('Count: 2');
      await page.locator('.sidebar-content').screenshot({ path: shotPath('editor-action-list') });

      // Bad text: the message under the area, the form open with the text as typed.
      await ae.locator('.prop-action-btn', { hasText: '+ Add action script' }).click();
      await ae.locator('.action-template-dismiss').click();
      const area = ae.locator('.action-json-input');
      const errors: [string, RegExp][] = [
        ['[{', /^JSON parse error: /],
        ['[{"x": 1}]', /^script\[0\]: no recognized action \(x\)$/],
        ['{}', /^Script must be a JSON array$/],
      ];
      for (const [text, message] of errors) {
        await area.fill(text);
        await ae.locator('.action-save-btn').click();
        expect(await ae.locator('.action-error').innerText()).toMatch(message);
        expect(await area.getAttribute('class')).toContain('action-json-error');
        expect(await area.inputValue()).toBe(text);
      }
      // Typing clears the error; Tab puts two blanks at the cursor and adds no node.
      await area.fill('[]');
      expect(await ae.locator('.action-error').count()).toBe(0);
      await area.press('End');
      await area.press('ArrowLeft');
      await area.press('Tab');
      expect(await area.inputValue()).toBe('[  ]');
      expect(await page.locator('.mind-map-node').count()).toBe(3);

      // An interval entered as 50 is stored as 100; the name left empty is stored as "Untitled".
      await ae.locator('.action-trigger-select').selectOption('onInterval');
      await ae.locator('.action-interval-input').fill('50');
      await area.fill('[{"log": "tick"}]');
      await ae.locator('.action-save-btn').click();
      let actions = find(await storedTree(page), 'a')!.actions;
      expect(actions[1]).toMatchObject({ name: 'Untitled', trigger: { type: 'onInterval', interval: 100 }, script: [{ log: 'tick' }] });
      expect(await ae.locator('.action-entry').nth(1).locator('.action-run-btn').count()).toBe(0);

      // The switch: ● while on, ○ once stored false.
      const toggle = ae.locator('.action-entry').first().locator('.action-entry-toggle');
      expect([await toggle.innerText(), await toggle.getAttribute('title')]).toEqual(['\u25CF', 'Disable']);
      await toggle.click();
      expect([await toggle.innerText(), await toggle.getAttribute('title')]).toEqual(['\u25CB', 'Enable']);
      actions = find(await storedTree(page), 'a')!.actions;
      expect(actions[0].enabled).toBe(false);
    } finally {
      await s.close();
    }
  });

  test('Mod+S in the script box stores the action, then saves the project; Escape discards; another node closes the form', async () => {
    const s = await openProject(node('root', 'Plan', {}, [node('a', 'Alpha'), node('b', 'Beta')]));
    try {
      const { page } = s;
      await openSidebarOn(page, 'a');
      const ae = page.locator('.action-editor');
      const area = ae.locator('.action-json-input');
      await ae.locator('.prop-action-btn', { hasText: '+ Add action script' }).click();
      await ae.locator('.action-name-input').fill('Greet');
      await area.fill('[{"notify": "Hello"}]');
      const before = await saves(page);
      await area.press('Control+s');
      await expect.poll(() => saves(page)).toBe(before + 1);
      const a = find((await savedProject(page)).root, 'a')!;
      expect(a.actions.map((x: any) => x.name)).toEqual(['Greet']);
      expect(await ae.locator('.action-edit-form').count()).toBe(0);

      // Escape leaves the form unsaved.
      await ae.locator('.action-entry-name').click();
      await area.fill('[{"notify": "Changed"}]');
      await area.press('Escape');
      expect(await ae.locator('.action-edit-form').count()).toBe(0);
      expect(await page.locator('.sidebar').count()).toBe(1);

      // A form left open is not saved into the next node.
      await ae.locator('.action-entry-name').click();
      await area.fill('[{"notify": "For a"}]');
      await openSidebarOn(page, 'b');
      expect(await page.locator('.action-edit-form').count()).toBe(0);
      const tree = await storedTree(page);
      expect(find(tree, 'b')!.actions).toEqual([]);
      expect(find(tree, 'a')!.actions[0].script).toEqual([{ notify: 'Hello' }]);
    } finally {
      await s.close();
    }
  });

  test('drafts of the root do not carry into a new project opened meanwhile, whose root has the same id', async () => {
    const s = await openProject(node('root', 'Plan', {}, [node('a', 'Alpha')]));
    try {
      const { page } = s;
      await openSidebarOn(page, 'root');
      const ae = page.locator('.action-editor');
      await ae.locator('.prop-action-btn', { hasText: '+ Add action script' }).click();
      await ae.locator('.action-json-input').fill('[{"notify": "For the plan"}]');
      // Ctrl+N acts whatever has the focus, here the script box.
      await ae.locator('.action-json-input').press('Control+n');
      await expect.poll(() => page.locator('.mind-map-node[data-node-id="a"]').count()).toBe(0);
      expect(await page.locator('.action-edit-form').count()).toBe(0);

      // Notes typed for the plan's root, and the field left after the new project opened.
      const notes = page.locator('.sidebar .prop-textarea');
      await notes.fill('About the plan');
      await notes.press('Control+n');
      await expect.poll(() => notes.inputValue()).toBe('');
      await page.locator('.sidebar-title').click();
      // Leaving the field stored nothing into the new root, and no action was added to it.
      await page.waitForTimeout(100);
      expect(await notes.inputValue()).toBe('');
      expect(await ae.locator('.action-entry').count()).toBe(0);
      await page.locator('.sidebar-content').screenshot({ path: shotPath('sidebar-after-new-project') });
    } finally {
      await s.close();
    }
  });
});

