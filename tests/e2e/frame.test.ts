// The application frame in the browser: main view, toolbar, shortcuts, menus.
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { openPage, shotPath, type Session } from './harness';
import { desktopInit } from './frame-shell-double';

async function desktop(viewport?: { width: number; height: number }): Promise<Session> {
  const s = await openPage({ init: desktopInit(), viewport });
  await s.page.waitForSelector('.toolbar', { timeout: 15_000 });
  return s;
}

const zoomText = (page: Page) => page.locator('.zoom-display').innerText();

/** Records, after the page's own listeners, whether each keydown had its default prevented. */
async function recordPrevented(page: Page) {
  await page.evaluate(() => {
    const w = window as unknown as { __prevented: string[] };
    w.__prevented = [];
    window.addEventListener('keydown', (e) => { if (e.defaultPrevented) w.__prevented.push(e.key); });
  });
}

describe('desktop build', () => {
  test('the main view: toolbar, then the body with the canvas area; controls in order and their states', async () => {
    const s = await desktop();
    try {
      const { page } = s;
      // Beside the bar sits only the hidden file input of the web build's Open.
      expect(await page.evaluate(() => [...document.querySelector('.app')!.children].map((c) => c.className || c.tagName)))
        .toEqual(['toolbar', 'INPUT', 'app-body']);
      expect(await page.locator('.app > input[type=file]').isVisible()).toBe(false);
      expect(await page.locator('.app-body > .canvas-area').count()).toBe(1);
      const titles = await page.locator('.toolbar [title]').evaluateAll((els) => els.map((e) => e.getAttribute('title')));
      expect(titles).toEqual([
        'Menu', 'New (Ctrl+N)', 'Open (Ctrl+O)', 'Save (Ctrl+S)', 'Export (Ctrl+E)', 'Undo (Ctrl+Z)', 'Redo (Ctrl+Y)',
        'Mind Map', 'Mindful', 'Brainstorm', 'Projects', 'Share',
        'Zoom Out (Ctrl+-)', 'Reset Zoom', 'Zoom In (Ctrl+=)', 'Fit to Screen', 'Present (F5)',
        'Search (Ctrl+F)', 'Properties', 'Settings', 'Sign In',
      ]);
      expect(await page.locator('[title="Undo (Ctrl+Z)"]').isDisabled()).toBe(true);
      expect(await page.locator('[title="Redo (Ctrl+Y)"]').isDisabled()).toBe(true);
      expect(await page.locator('.mobile-menu-btn').isVisible()).toBe(false);
      expect(await page.locator('.mode-btn.active').innerText()).toBe('Mind Map');
      expect(await page.locator('.project-name-input').inputValue()).toBe('Untitled Mind Map');
      expect(await page.locator('.toolbar-dirty-dot').count()).toBe(0);
      expect(await zoomText(page)).toBe('100%');
      await page.screenshot({ path: shotPath('frame-main-view-desktop') });
    } finally {
      await s.close();
    }
  });

  test('modes switch; offline greys out Brainstorm and shows the offline mark', async () => {
    const s = await desktop();
    try {
      const { page, context } = s;
      await page.click('.mode-btn[title="Mindful"]');
      expect(await page.locator('.mode-btn.active').innerText()).toBe('Mindful');
      expect(await page.locator('.canvas-area > .mindful-bottom-panel').count()).toBe(1);
      await page.click('.mode-btn[title="Mind Map"]');
      expect(await page.locator('.mindful-bottom-panel').count()).toBe(0);

      await context.setOffline(true);
      const brainstorm = page.locator('.mode-btn', { hasText: 'Brainstorm' });
      await page.waitForSelector('.offline-indicator');
      expect(await brainstorm.getAttribute('title')).toBe('Brainstorm (requires internet)');
      expect(await brainstorm.isDisabled()).toBe(true);
      expect(await brainstorm.getAttribute('class')).toContain('disabled');
      await brainstorm.click({ force: true });
      expect(await page.locator('.mode-btn.active').innerText()).toBe('Mind Map');
      expect(await page.locator('.offline-indicator').getAttribute('title'))
        .toBe("You're offline — some features are unavailable");
      await page.screenshot({ path: shotPath('frame-offline') });
      await context.setOffline(false);
      await page.waitForSelector('.offline-indicator', { state: 'detached' });
      expect(await brainstorm.isDisabled()).toBe(false);
    } finally {
      await s.close();
    }
  });

  test('the project name: every edit is stored and marks the project unsaved; Enter leaves the field', async () => {
    const s = await desktop();
    try {
      const { page } = s;
      const field = page.locator('.project-name-input');
      await field.fill('');
      expect(await field.inputValue()).toBe('');
      expect(await page.locator('.toolbar-dirty-dot').getAttribute('title')).toBe('Unsaved changes');
      await field.type('  Plan B ');
      expect(await field.inputValue()).toBe('  Plan B ');
      await field.press('Enter');
      expect(await page.evaluate(() => document.activeElement?.className)).not.toBe('project-name-input');
    } finally {
      await s.close();
    }
  });

  test('global keys: zoom, reset, presentation, new, each with the browser action prevented', async () => {
    const s = await desktop();
    try {
      const { page } = s;
      await recordPrevented(page);
      await page.keyboard.press('Control+=');
      expect(await zoomText(page)).toBe('120%');
      await page.keyboard.press('Meta+=');
      expect(await zoomText(page)).toBe('144%');
      await page.keyboard.press('Control+-');
      expect(await zoomText(page)).toBe('120%');
      await page.keyboard.press('Control+0');
      expect(await zoomText(page)).toBe('100%');

      // F5 toggles presentation mode with any modifiers and never reloads the page.
      await page.evaluate(() => { (window as unknown as { __alive: boolean }).__alive = true; });
      await page.keyboard.press('F5');
      expect(await page.locator('[data-action="present"]').getAttribute('title')).toBe('Stop Presenting (F5)');
      expect(await page.locator('[data-action="present"]').getAttribute('class')).toContain('active');
      await page.keyboard.press('Shift+F5');
      expect(await page.locator('[data-action="present"]').getAttribute('title')).toBe('Present (F5)');
      await page.keyboard.press('Control+F5');
      await page.keyboard.press('F5');
      expect(await page.evaluate(() => (window as unknown as { __alive?: boolean }).__alive)).toBe(true);

      // Ctrl+N opens a blank project and resets the view, also from inside a text field.
      await page.locator('.project-name-input').fill('Draft');
      await page.keyboard.press('Control+=');
      await page.locator('.project-name-input').focus();
      await page.keyboard.press('Control+n');
      expect(await page.locator('.project-name-input').inputValue()).toBe('Untitled Mind Map');
      expect(await zoomText(page)).toBe('100%');
      expect(await page.locator('.toolbar-dirty-dot').count()).toBe(0);

      // Ctrl+E is taken even before an export exists; plain letters are not.
      await page.keyboard.press('Control+e');
      await page.keyboard.press('e');
      const prevented = await page.evaluate(() => (window as unknown as { __prevented: string[] }).__prevented);
      expect(prevented).toEqual(['=', '=', '-', '0', 'F5', 'F5', 'F5', 'F5', '=', 'n', 'e']);

      // Ctrl+wheel over the bar does not zoom the page; a plain wheel is left alone.
      const wheel = (ctrlKey: boolean) => page.evaluate((ctrl) => {
        const e = new WheelEvent('wheel', { deltaY: -100, ctrlKey: ctrl, bubbles: true, cancelable: true });
        document.querySelector('.toolbar-center')!.dispatchEvent(e);
        return e.defaultPrevented;
      }, ctrlKey);
      expect([await wheel(true), await wheel(false)]).toEqual([true, false]);
    } finally {
      await s.close();
    }
  });

  test('zoom buttons, the zoom display and Fit to Screen', async () => {
    const s = await desktop();
    try {
      const { page } = s;
      await page.click('[data-action="zoom-in"]');
      await page.click('[data-action="zoom-in"]');
      expect(await zoomText(page)).toBe('144%');
      await page.click('[data-action="zoom-out"]');
      expect(await zoomText(page)).toBe('120%');
      await page.click('.zoom-display');
      expect(await zoomText(page)).toBe('100%');
      // Fit to Screen with the canvas mounted fits the one root node (zoom capped at 200 %).
      await page.click('[title="Fit to Screen"]');
      const hasCanvas = await page.locator('.canvas-container').count();
      expect(await zoomText(page)).toBe(hasCanvas ? '200%' : '100%');
    } finally {
      await s.close();
    }
  });

  test('the New menu: its entries, closing by an outside press, Blank Project resetting the view', async () => {
    const s = await desktop();
    try {
      const { page } = s;
      await page.click('[title="New (Ctrl+N)"]');
      const menu = page.locator('body > .new-menu');
      expect(await menu.locator(':scope > *').evaluateAll((els) => els.map((e) => `${e.className}:${e.textContent}`)))
        .toEqual([
          'new-menu-title:New Project', 'new-menu-divider:', 'new-menu-item:Blank Project', 'new-menu-divider:',
          'new-menu-section:Showcases', 'new-menu-item:Simple Showcase', 'new-menu-item:Automation Showcase',
          'new-menu-item:Sorting Showcase', 'new-menu-item:Scripting Showcase',
        ]);
      await page.screenshot({ path: shotPath('frame-new-menu') });
      await page.mouse.click(640, 500);
      expect(await menu.count()).toBe(0);

      await page.click('[data-action="zoom-in"]');
      await page.locator('.project-name-input').fill('Old');
      await page.click('[title="New (Ctrl+N)"]');
      await page.click('.new-menu-item:has-text("Blank Project")');
      expect(await menu.count()).toBe(0);
      expect(await zoomText(page)).toBe('100%');
      expect(await page.locator('.project-name-input').inputValue()).toBe('Untitled Mind Map');

      // The button toggles the menu.
      await page.click('[title="New (Ctrl+N)"]');
      await page.click('[title="New (Ctrl+N)"]');
      expect(await menu.count()).toBe(0);

      // The settings button's open state closes on a press outside its wrapper too.
      const settings = page.locator('[title="Settings"]');
      await settings.click();
      expect(await settings.getAttribute('class')).toContain('active');
      await page.mouse.click(640, 600);
      expect(await settings.getAttribute('class')).not.toContain('active');
      await settings.click();
      await settings.click();
      expect(await settings.getAttribute('class')).not.toContain('active');
    } finally {
      await s.close();
    }
  });

  test.each(['Simple', 'Automation', 'Sorting', 'Scripting'])('the %s showcase entry closes the menu and resets the view', async (name) => {
    const s = await desktop();
    try {
      const { page } = s;
      await page.click('[data-action="zoom-in"]');
      await page.click('[title="New (Ctrl+N)"]');
      await page.click(`.new-menu-item:has-text("${name} Showcase")`);
      expect(await page.locator('.new-menu').count()).toBe(0);
      expect(await zoomText(page)).toBe('100%');
    } finally {
      await s.close();
    }
  });

  test('Undo and Redo follow the history: disabled when fresh, enabled after a change and after an undo', async () => {
    const s = await desktop();
    try {
      const { page } = s;
      const undo = page.locator('[title="Undo (Ctrl+Z)"]');
      const redo = page.locator('[title="Redo (Ctrl+Y)"]');
      await page.waitForSelector('.mind-map-node');
      expect([await undo.isDisabled(), await redo.isDisabled()]).toEqual([true, true]);
      await page.locator('.mind-map-node').first().click();
      await page.keyboard.press('Tab');
      await page.waitForSelector('.node-text-editing:focus');
      await page.keyboard.type('Child');
      await page.keyboard.press('Enter');
      expect([await undo.isDisabled(), await redo.isDisabled()]).toEqual([false, true]);
      await undo.click();
      expect(await redo.isDisabled()).toBe(false);
      await redo.click();
      await undo.click();
      await undo.click();
      expect(await page.locator('.mind-map-node').count()).toBe(1);
      expect([await undo.isDisabled(), await redo.isDisabled()]).toEqual([true, false]);
      await page.locator('.mind-map-node').first().click();
      await page.keyboard.press('Tab');
      await page.waitForSelector('.node-text-editing:focus');
      await page.keyboard.press('Enter');
      expect(await redo.isDisabled()).toBe(true);
    } finally {
      await s.close();
    }
  });

  test('the search button opens the search in the body; the overview appears once the map has two nodes', async () => {
    const s = await desktop();
    try {
      const { page } = s;
      await page.waitForSelector('.mind-map-node');
      expect(await page.locator('.app-body > .minimap').count()).toBe(0);
      await page.locator('.mind-map-node').first().click();
      await page.keyboard.press('Tab');
      await page.waitForSelector('.node-text-editing:focus');
      await page.keyboard.type('Harbour plans');
      await page.keyboard.press('Enter');
      await page.waitForSelector('.app-body > .minimap');
      await page.locator('[title="Search (Ctrl+F)"]').click();
      await page.waitForSelector('.app-body > .search-overlay .search-input:focus');
      await page.keyboard.type('harbour');
      expect(await page.locator('.search-count').innerText()).toBe('1/1');
      await page.screenshot({ path: shotPath('frame-search-minimap') });
      await page.keyboard.press('Escape');
      expect(await page.locator('.search-overlay').count()).toBe(0);
    } finally {
      await s.close();
    }
  });

  test('a narrow window reaches the bar through the overflow menu', async () => {
    const s = await desktop({ width: 700, height: 800 });
    try {
      const { page } = s;
      expect(await page.locator('.mobile-menu-btn').isVisible()).toBe(true);
      expect(await page.locator('.toolbar-section-left').isVisible()).toBe(false);
      expect(await page.locator('.toolbar-right-view').isVisible()).toBe(false);
      expect(await page.locator('.mode-label').first().isVisible()).toBe(false);
      await page.screenshot({ path: shotPath('frame-narrow') });

      await page.click('.mobile-menu-btn');
      const menu = page.locator('body > .mobile-overflow-menu');
      // Online, a project that is not in the cloud: "Share" without "Comments".
      expect(await menu.locator('.mobile-menu-section-title').allInnerTexts()).toEqual(['FILE', 'EDIT', 'VIEW', 'COLLABORATION']);
      expect(await menu.locator('.mobile-menu-item').allInnerTexts()).toEqual([
        'New', 'Open', 'Save', 'Export', 'Undo', 'Redo', 'Fit to Screen', 'Presentation', 'Search', 'Properties',
        'Projects', 'Share', 'Settings',
      ]);
      expect(await menu.locator('.mobile-menu-item:has-text("Undo")').isDisabled()).toBe(true);
      await page.screenshot({ path: shotPath('frame-overflow-menu') });

      // The zoom row keeps the menu open.
      await menu.locator('[title="Zoom In"]').click();
      await menu.locator('[title="Zoom In"]').click();
      await menu.locator('[title="Zoom Out"]').click();
      expect(await menu.locator('[title="Reset Zoom"]').innerText()).toBe('120%');
      await menu.locator('[title="Reset Zoom"]').click();
      expect(await menu.locator('[title="Reset Zoom"]').innerText()).toBe('100%');

      // Items run their operation and close the menu.
      await menu.locator('.mobile-menu-item:has-text("Properties")').click();
      expect(await menu.count()).toBe(0);
      // In a narrow window the sidebar covers the whole window until its close button is pressed.
      await expect.poll(() => page.locator('.sidebar').boundingBox()).toEqual({ x: 0, y: 0, width: 700, height: 800 });
      await page.click('.sidebar-close-btn');
      await page.click('.mobile-menu-btn');
      await menu.locator('.mobile-menu-item:has-text("Presentation")').click();
      await page.click('.mobile-menu-btn');
      expect(await menu.locator('.mobile-menu-item:has-text("Stop Presenting")').count()).toBe(1);

      // "Share" closes the overflow menu and opens the sharing dialog under the bar; an outside press closes it.
      await menu.locator('.mobile-menu-item:has-text("Share")').click();
      expect(await menu.count()).toBe(0);
      const share = page.locator('body > .share-dropdown');
      await share.waitFor();
      await page.waitForFunction(() => document.querySelector('.share-dropdown')!.getAnimations().every((a) => a.playState === 'finished'));
      expect((await share.boundingBox())!.y).toBeGreaterThanOrEqual(48);
      await page.screenshot({ path: shotPath('frame-overflow-share') });
      await page.mouse.click(350, 700);
      await share.waitFor({ state: 'detached' });
      // Offline, the "Collaboration" section is gone.
      await s.context.setOffline(true);
      await page.waitForSelector('.offline-indicator');
      await page.click('.mobile-menu-btn');
      expect(await menu.locator('.mobile-menu-section-title').allInnerTexts()).toEqual(['FILE', 'EDIT', 'VIEW']);
      expect(await menu.locator('.mobile-menu-item:has-text("Share")').count()).toBe(0);
      await page.click('.mobile-menu-btn');
      await s.context.setOffline(false);
      await page.waitForSelector('.offline-indicator', { state: 'detached' });
      await page.click('.mobile-menu-btn');

      // "New" closes the overflow menu and opens the New menu.
      await menu.locator('.mobile-menu-item:has-text("New")').click();
      expect(await menu.count()).toBe(0);
      expect(await page.locator('.new-menu').count()).toBe(1);
      await page.mouse.click(350, 600);
      expect(await page.locator('.new-menu').count()).toBe(0);

      // An outside press closes it, and so does widening the window past 768 px.
      await page.click('.mobile-menu-btn');
      await page.mouse.click(350, 700);
      expect(await menu.count()).toBe(0);
      await page.click('.mobile-menu-btn');
      await page.setViewportSize({ width: 769, height: 800 });
      await menu.waitFor({ state: 'detached' });
    } finally {
      await s.close();
    }
  });
});

describe('web build', () => {
  test('without a signed-in user no toolbar or canvas is mounted', async () => {
    const s = await openPage();
    try {
      const { page } = s;
      await page.waitForSelector('#root > *');
      await page.waitForFunction(() => !document.querySelector('.web-auth-gate-loading'));
      expect(await page.locator('.app').count()).toBe(1);
      expect(await page.locator('.toolbar').count()).toBe(0);
      expect(await page.locator('.canvas-container').count()).toBe(0);
      await page.screenshot({ path: shotPath('frame-web-signed-out') });
    } finally {
      await s.close();
    }
  });

  test('a page opened with present starts nothing of the editor', async () => {
    const s = await openPage({ query: '?present=', init: desktopInit() });
    try {
      const { page } = s;
      await page.waitForTimeout(500);
      expect(await page.locator('.toolbar').count()).toBe(0);
      const calls = await page.evaluate(() => (window as unknown as { __tw: { calls: { cmd: string }[] } }).__tw.calls.map((c) => c.cmd));
      expect(calls).not.toContain('get_last_project');
    } finally {
      await s.close();
    }
  });
});
