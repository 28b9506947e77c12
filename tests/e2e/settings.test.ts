// Themes, the settings menu and the settings dialog, as a person uses them.
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { openPage, shotPath, type Session } from './harness';
import { desktopInit, type FakeDesktop } from './frame-shell-double';
import { showcaseFixture } from './pages/canvas/fixtures';
import { contrastRatio, readPng, textContrast } from '../desktop/png';

const storageKey = 'tarnwick-theme';
const showcasePath = '/home/user/Documents/Tarnwick MindMaps/Showcase.twkm';
/** A desktop whose last project is the canvas showcase, so the canvas has a map to show. */
const withShowcase: FakeDesktop = { last: { type: 'local', path: showcasePath }, files: { [showcasePath]: showcaseFixture() } };

async function desktop(
  options: { viewport?: { width: number; height: number }; init?: string; fake?: FakeDesktop } = {},
): Promise<Session> {
  const s = await openPage({ init: desktopInit(options.fake) + (options.init ?? ''), viewport: options.viewport });
  await s.page.waitForSelector('.toolbar', { timeout: 15_000 });
  return s;
}

const rootVar = (page: Page, name: string) =>
  page.evaluate((n) => document.documentElement.style.getPropertyValue(n), name);
const computed = (page: Page, selector: string, property: string) =>
  page.locator(selector).first().evaluate((el, p) => getComputedStyle(el).getPropertyValue(p), property);
const stored = (page: Page) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? 'null'), storageKey);

async function openAppearance(page: Page) {
  await page.click('[title="Settings"]');
  await page.click('.settings-menu-item:has-text("Appearance")');
  await page.waitForSelector('.settings-panel');
}

/** Hex "#rrggbb" as the browser computes colours. */
function rgb(hex: string): string {
  const n = parseInt(hex.slice(1), 16);
  return `rgb(${n >> 16}, ${(n >> 8) & 255}, ${n & 255})`;
}

const themes: [id: string, name: string, bgPrimary: string, bgSecondary: string, bgElevated: string][] = [
  ['tarnwick', 'Tarnwick', '#0a0a0a', '#111111', '#161616'],
  ['nord', 'Nord', '#2e3440', '#3b4252', '#3b4252'],
  ['catppuccin', 'Catppuccin Mocha', '#1e1e2e', '#181825', '#24243b'],
  ['rose-pine', 'Rose Pine', '#191724', '#1f1d2e', '#1f1d2e'],
  ['solarized-light', 'Solarized Light', '#fdf6e3', '#eee8d5', '#f5efdc'],
];

describe('themes chosen in the dialog', () => {
  test('each theme recolours the frame, the toolbar, the menus and the canvas; the nodes keep their colours', async () => {
    const s = await desktop({ fake: withShowcase });
    try {
      const { page } = s;
      await page.waitForSelector('[data-node-id="sh-diamond"]', { timeout: 20_000 });
      await page.evaluate(() => document.fonts.ready);
      const nodeFills = () => page.locator('.node-shape').evaluateAll((els) => els.slice(0, 4).map((e) => getComputedStyle(e).fill));
      const fillsBefore = await nodeFills();

      await openAppearance(page);
      expect(await page.locator('.theme-card .theme-card-name').allInnerTexts()).toEqual(themes.map((t) => t[1]));
      expect(await page.locator('.theme-card.active').getAttribute('data-theme')).toBe('tarnwick');
      await page.screenshot({ path: shotPath('settings-dialog-tarnwick') });

      for (const [id, name, bgPrimary, bgSecondary, bgElevated] of themes) {
        await page.click(`.theme-card[data-theme="${id}"]`);
        expect(await page.locator('.theme-card.active .theme-card-name').innerText()).toBe(name);
        expect(await page.locator('.theme-card-check').count()).toBe(1);
        await page.keyboard.press('Escape');
        await page.click('[title="Settings"]');
        await page.waitForSelector('.settings-menu');
        // The menu's entrance animation has run out before the picture.
        await page.waitForTimeout(250);
        expect(await computed(page, '.toolbar', 'background-color')).toBe(rgb(bgSecondary));
        expect(await computed(page, '.canvas-container', 'background-color')).toBe(rgb(bgPrimary));
        expect(await computed(page, '.settings-menu', 'background-color')).toBe(rgb(bgElevated));
        expect(await computed(page, 'body', 'background-color')).toBe(rgb(bgPrimary));
        expect(await nodeFills()).toEqual(fillsBefore);
        await page.screenshot({ path: shotPath(`settings-theme-${id}`) });
        await page.click('.settings-menu-item:has-text("Appearance")');
      }
      expect(await stored(page)).toMatchObject({ activeTheme: 'solarized-light', overrides: {} });
    } finally {
      await s.close();
    }
  });

  test('the choice survives a reload and is on the page before its load event', async () => {
    // Records the background in effect when the load event fires.
    const atLoad = `addEventListener('load', () => {
      window.__bgAtLoad = getComputedStyle(document.body).backgroundColor;
    });`;
    const s = await desktop({ init: atLoad });
    try {
      const { page } = s;
      await openAppearance(page);
      await page.click('.theme-card[data-theme="nord"]');
      await page.reload();
      await page.waitForSelector('.toolbar');
      expect(await page.evaluate(() => (window as unknown as { __bgAtLoad: string }).__bgAtLoad)).toBe(rgb('#2e3440'));
      expect(await rootVar(page, '--bg-secondary')).toBe('#3b4252');
      await openAppearance(page);
      expect(await page.locator('.theme-card.active').getAttribute('data-theme')).toBe('nord');
    } finally {
      await s.close();
    }
  });

  test('stored data of the wrong shape gives the default theme, not a blank page', async () => {
    const s = await desktop({
      init: `localStorage.setItem('${storageKey}', JSON.stringify({ activeTheme: 'nord', overrides: { display: 'none' }, customVars: 5 }));`,
    });
    try {
      const { page } = s;
      expect(await page.locator('.toolbar').isVisible()).toBe(true);
      expect(await computed(page, '.toolbar', 'background-color')).toBe(rgb('#3b4252'));
      expect(await computed(page, 'html', 'display')).toBe('block');
    } finally {
      await s.close();
    }
  });

  test('a refused storage write keeps the theme for the session and the dialog working', async () => {
    const s = await desktop({
      init: `Storage.prototype.setItem = function () { throw new DOMException('full', 'QuotaExceededError'); };`,
    });
    try {
      const { page } = s;
      await openAppearance(page);
      await page.click('.theme-card[data-theme="rose-pine"]');
      expect(await computed(page, '.toolbar', 'background-color')).toBe(rgb('#1f1d2e'));
      await page.click('.custom-theme-btn');
      expect(await page.locator('.theme-color-row').count()).toBe(16);
    } finally {
      await s.close();
    }
  });
});

describe('the custom theme editor', () => {
  test('create from a base, a colour and the Pill radii apply at once, Reset to Base returns the base', async () => {
    const s = await desktop();
    try {
      const { page } = s;
      await openAppearance(page);
      await page.selectOption('.custom-theme-select', 'catppuccin');
      await page.click('.custom-theme-btn');
      expect(await page.locator('.custom-color-group-label').allInnerTexts())
        .toEqual(['BACKGROUNDS', 'TEXT', 'BORDERS', 'ACCENT', 'STATUS', 'FONT FAMILY', 'BORDER RADIUS']);
      expect(await page.locator('.theme-color-row').count()).toBe(16);
      expect(await page.locator('.theme-card.active').count()).toBe(0);
      expect(await rootVar(page, '--bg-primary')).toBe('#1e1e2e');

      await page.locator('.theme-color-row[data-var="--accent"] input').fill('#ff3366');
      expect(await rootVar(page, '--accent')).toBe('#ff3366');
      // The mode button's background glides to the new accent; on a busy machine that can take over a second.
      await expect.poll(() => computed(page, '.mode-btn.active', 'background-color'), { timeout: 5000 }).toBe(rgb('#ff3366'));
      expect(await page.locator('.theme-color-row[data-var="--accent"] .theme-color-hex').innerText()).toBe('#ff3366');

      await page.click('.radius-option:has-text("Pill")');
      expect(await page.locator('.radius-option.active').innerText()).toBe('Pill');
      expect(await computed(page, '.settings-panel', 'border-top-left-radius')).toBe('28px');
      await expect.poll(() => computed(page, '.toolbar-btn', 'border-top-left-radius')).toBe('12px');
      expect(await computed(page, '.theme-card', 'border-top-left-radius')).toBe('20px');
      expect(await stored(page)).toMatchObject({
        activeTheme: 'custom',
        overrides: { '--radius-sm': '12px', '--radius-md': '20px', '--radius-lg': '28px' },
        customVars: { '--accent': '#ff3366', '--bg-primary': '#1e1e2e' },
      });
      await page.screenshot({ path: shotPath('settings-custom-pill') });

      // The pill radii stay under a catalogue theme; the editor gives way to the start block.
      await page.click('.theme-card[data-theme="nord"]');
      expect(await page.locator('.custom-theme-editor').count()).toBe(0);
      expect(await page.locator('.custom-theme-start').count()).toBe(1);
      expect(await rootVar(page, '--radius-lg')).toBe('28px');

      await page.click('.custom-theme-btn');
      await page.click('.custom-theme-reset');
      expect(await rootVar(page, '--accent')).toBe('#cba6f7');
      expect(await rootVar(page, '--radius-sm')).toBe('6px');
      expect(await stored(page)).toMatchObject({ activeTheme: 'custom', overrides: {} });
    } finally {
      await s.close();
    }
  });

  test('a stored custom set: short and rgb colours, a missing variable, the editor shown at once', async () => {
    const custom = { '--bg-primary': '#123', '--accent': 'rgb(10, 200, 30)', '--text-primary': '#eeeeee' };
    const s = await desktop({
      init: `localStorage.setItem('${storageKey}', '${JSON.stringify({ activeTheme: 'custom', overrides: {}, customVars: custom })}');`,
    });
    try {
      const { page } = s;
      await openAppearance(page);
      expect(await page.locator('.theme-color-row').evaluateAll((els) => els.map((e) => e.getAttribute('data-var'))))
        .toEqual(['--bg-primary', '--text-primary', '--accent']);
      const row = (v: string) => page.locator(`.theme-color-row[data-var="${v}"]`);
      expect(await row('--bg-primary').locator('.theme-color-hex').innerText()).toBe('#112233');
      expect(await row('--bg-primary').locator('input').inputValue()).toBe('#112233');
      expect(await row('--accent').locator('.theme-color-hex').innerText()).toBe('#000000');
      expect(await row('--accent').locator('.theme-color-swatch').evaluate((e) => getComputedStyle(e).backgroundColor))
        .toBe('rgb(10, 200, 30)');
      // Reset to Base after a restart starts from the default theme.
      await page.click('.custom-theme-reset');
      expect(await stored(page)).toMatchObject({ activeTheme: 'custom' });
      expect((await stored(page)).customVars['--bg-primary']).toBe('#0a0a0a');
      expect(await page.locator('.theme-color-row').count()).toBe(16);
    } finally {
      await s.close();
    }
  });

  test('the font pickers: each option in its face, a choice applies and closes, an outside press closes', async () => {
    const s = await desktop();
    try {
      const { page } = s;
      await openAppearance(page);
      const picker = page.locator('.font-preview-area .font-picker');
      expect(await picker.locator('.font-picker-label').innerText()).toBe('Inter (Default)');
      await picker.locator('.font-picker-trigger').click();
      expect(await picker.locator('.font-picker-option').count()).toBe(10);
      expect(await computed(page, '.font-picker-dropdown', 'z-index')).toBe('10');
      // At the foot of the dialog the list opens where it can be seen: inside the body's scrolled view,
      // 4 px under its trigger, once its entrance is over.
      await expect.poll(() => page.locator('.font-picker-dropdown').evaluate((e) => e.getAnimations().map((a) => a.playState)),
        { timeout: 10_000 }).toEqual(['finished']);
      // The body is scrolled again when the entrance ends, in the animation's end event after it has finished.
      await expect.poll(() => page.evaluate(() => {
        const list = document.querySelector('.font-picker-dropdown')!.getBoundingClientRect();
        const trigger = document.querySelector('.font-preview-area .font-picker-trigger')!.getBoundingClientRect();
        const body = document.querySelector('.settings-panel-body')!.getBoundingClientRect();
        return {
          below: Math.max(0, Math.round(list.bottom - body.bottom)),
          above: Math.max(0, Math.round(body.top - trigger.top)),
          gap: Math.round(list.top - trigger.bottom),
        };
      }), { timeout: 5000 }).toEqual({ below: 0, above: 0, gap: 4 });
      await page.screenshot({ path: shotPath('settings-font-picker') });
      await page.click('.settings-panel-title');
      expect(await picker.locator('.font-picker-dropdown').count()).toBe(0);

      await picker.locator('.font-picker-trigger').click();
      await picker.locator('.font-picker-option:has-text("Georgia")').click();
      expect(await picker.locator('.font-picker-dropdown').count()).toBe(0);
      expect(await picker.locator('.font-picker-label').innerText()).toBe('Georgia');
      expect(await rootVar(page, '--font-sans')).toBe("Georgia, 'Times New Roman', serif");
      expect(await computed(page, '.project-name-input', 'font-family')).toContain('Georgia');
      expect(await page.locator('.font-preview').innerText()).toBe('The quick brown fox jumps over the lazy dog');
      expect(await stored(page)).toMatchObject({ activeTheme: 'tarnwick', overrides: { '--font-sans': "Georgia, 'Times New Roman', serif" } });
    } finally {
      await s.close();
    }
  });
});

describe('the settings menu', () => {
  test('under its button in a wide window; its entries; Appearance opens the dialog, the others wait', async () => {
    const s = await desktop();
    try {
      const { page, context } = s;
      await page.click('[title="Settings"]');
      const menu = page.locator('body > .settings-menu');
      expect(await menu.locator(':scope > *').evaluateAll((els) => els.map((e) => `${e.className}:${e.textContent}`))).toEqual([
        'settings-menu-title:Settings', 'settings-menu-divider:', 'settings-menu-item coming-soon:General',
        'settings-menu-item:Appearance', 'settings-menu-item coming-soon:Shortcuts', 'settings-menu-item coming-soon:About',
        'settings-menu-divider:', 'settings-menu-item:Sign In',
      ]);
      const button = await page.locator('[title="Settings"]').boundingBox();
      const place = await menu.evaluate((e) => [getComputedStyle(e).top, getComputedStyle(e).right, getComputedStyle(e).zIndex]);
      // Within a pixel: a pressed toolbar button shrinks to 94 % by a transition, and the menu is placed
      // from the button's box as it opens, part way through that.
      expect(Math.abs(parseFloat(place[0]) - (button!.y + button!.height + 8))).toBeLessThan(1);
      expect(Math.abs(parseFloat(place[1]) - (1280 - (button!.x + button!.width)))).toBeLessThan(1);
      expect(place[2]).toBe('10000');
      await page.waitForTimeout(250);
      await page.screenshot({ path: shotPath('settings-menu-wide') });

      await menu.locator('.coming-soon:has-text("General")').click();
      expect(await menu.count()).toBe(1);
      expect(await page.locator('.settings-panel').count()).toBe(0);

      // Offline there is no Sign In.
      await context.setOffline(true);
      await page.waitForSelector('.offline-indicator');
      expect(await menu.locator('.settings-menu-item:has-text("Sign In")').count()).toBe(0);
      await context.setOffline(false);
      await page.waitForSelector('.offline-indicator', { state: 'detached' });

      await menu.locator('.settings-menu-item:has-text("Appearance")').click();
      expect(await menu.count()).toBe(0);
      expect(await page.locator('.settings-tab.active').innerText()).toBe('Appearance');
      expect(await computed(page, '.settings-overlay', 'z-index')).toBe('2500');
    } finally {
      await s.close();
    }
  });

  test('on a touch screen: no entrance animation, larger items and buttons, node collapse buttons always shown', async () => {
    const s = await desktop({ fake: withShowcase });
    try {
      const { page, context } = s;
      await page.waitForSelector('.node-collapse-btn', { state: 'attached', timeout: 20_000 });
      const cdp = await context.newCDPSession(page);
      await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
      expect(await page.evaluate(() => matchMedia('(hover: none)').matches)).toBe(true);
      await page.locator('[title="Settings"]').click();
      expect(await computed(page, '.settings-menu', 'animation-name')).toBe('none');
      expect(await computed(page, '.settings-menu', 'box-shadow')).toBe('rgba(0, 0, 0, 0.4) 0px 2px 8px 0px');
      expect(await computed(page, '.settings-menu-item', 'padding')).toBe('12px 16px');
      expect(await computed(page, '.toolbar-btn', 'width')).toBe('36px');
      expect(await computed(page, '.node-collapse-btn', 'opacity')).toBe('1');
    } finally {
      await s.close();
    }
  });

  test('Sign In closes the menu and asks for the sign-in dialog', async () => {
    const s = await desktop();
    try {
      const { page } = s;
      await page.click('[title="Settings"]');
      await page.click('.settings-menu-item:has-text("Sign In")');
      expect(await page.locator('.settings-menu').count()).toBe(0);
      expect(await page.locator('[title="Settings"]').getAttribute('class')).not.toContain('active');
    } finally {
      await s.close();
    }
  });

  test('from the overflow menu of a narrow window: 8 px under the toolbar and from the right edge', async () => {
    const s = await desktop({ viewport: { width: 700, height: 800 } });
    try {
      const { page } = s;
      await page.click('.mobile-menu-btn');
      await page.click('.mobile-menu-item:has-text("Settings")');
      const menu = page.locator('body > .settings-menu');
      await menu.waitFor();
      const toolbarBottom = await page.locator('.toolbar').evaluate((e) => e.getBoundingClientRect().bottom);
      expect(await menu.evaluate((e) => [getComputedStyle(e).top, getComputedStyle(e).right]))
        .toEqual([`${toolbarBottom + 8}px`, '8px']);
      expect(await page.locator('.mobile-overflow-menu').count()).toBe(0);
      await page.waitForTimeout(250);
      await page.screenshot({ path: shotPath('settings-menu-narrow') });
      // A press outside closes it.
      await page.mouse.click(100, 500);
      expect(await menu.count()).toBe(0);
    } finally {
      await s.close();
    }
  });
});

describe('the settings dialog', () => {
  test('Escape, the close button and the overlay close it; presses inside do not; its own state stays', async () => {
    const s = await desktop();
    try {
      const { page } = s;
      await openAppearance(page);
      const panel = page.locator('.settings-panel');
      expect(await page.locator('.settings-tab').evaluateAll((els) => els.map((e) => [e.textContent, (e as HTMLButtonElement).disabled])))
        .toEqual([['Appearance', false], ['GeneralSoon', true], ['ShortcutsSoon', true], ['AboutSoon', true]]);
      await page.locator('.settings-tab:has-text("General")').click({ force: true });
      expect(await page.locator('.settings-tab.active').innerText()).toBe('Appearance');

      await page.keyboard.press('Escape');
      expect(await panel.count()).toBe(0);

      await openAppearance(page);
      await page.click('.settings-panel-close');
      expect(await panel.count()).toBe(0);

      await openAppearance(page);
      await page.selectOption('.custom-theme-select', 'nord');
      await page.click('.settings-panel-title');
      await page.click('.settings-section-label >> nth=0');
      expect(await panel.count()).toBe(1);
      // The overlay outside the panel.
      await page.mouse.click(20, 400);
      expect(await panel.count()).toBe(0);

      // The chosen base stays between openings.
      await openAppearance(page);
      expect(await page.locator('.custom-theme-select').inputValue()).toBe('nord');
      // Escape no longer reaches a closed dialog.
      await page.keyboard.press('Escape');
      await page.keyboard.press('Escape');
      expect(await panel.count()).toBe(0);
    } finally {
      await s.close();
    }
  });

  test.each([
    [1280, 620, 3],
    [900, 620, 3],
    [600, 584, 2],
    [400, 400, 1],
  ])('at a window width of %i px the dialog is %i px wide with %i theme columns', async (width, panelWidth, columns) => {
    const s = await desktop({ viewport: { width, height: 800 } });
    try {
      const { page } = s;
      await page.evaluate(() => document.querySelector<HTMLElement>('[title="Settings"]')!.click());
      await page.click('.settings-menu-item:has-text("Appearance")');
      const panel = page.locator('.settings-panel');
      await page.waitForTimeout(350);
      expect(Math.round((await panel.boundingBox())!.width)).toBe(panelWidth);
      expect((await computed(page, '.theme-grid', 'grid-template-columns')).split(' ').length).toBe(columns);
      if (width === 400) expect(Math.round((await panel.boundingBox())!.height)).toBe(800);
      await page.screenshot({ path: shotPath(`settings-dialog-${width}`) });
    } finally {
      await s.close();
    }
  });
});

describe('drop-down lists', () => {
  test('in every theme the "Start from" field and each of its options read clearly', async () => {
    const s = await desktop();
    try {
      const { page } = s;
      await openAppearance(page);
      const hex = (rgbText: string) => '#' + (rgbText.match(/\d+/g) ?? []).slice(0, 3).map((n) => Number(n).toString(16).padStart(2, '0')).join('');
      const seen: Record<string, { field: number; options: (number | string)[] }> = {};
      for (const [id] of themes) {
        await page.click(`.theme-card[data-theme="${id}"]`);
        const field = page.locator('.custom-theme-select');
        const box = (await field.boundingBox())!;
        const picture = readPng(await field.screenshot({ path: shotPath(`settings-select-${id}`) }));
        const options = await field.locator('option').evaluateAll((els) => els.map((o) => {
          const c = getComputedStyle(o);
          return [c.color, c.backgroundColor];
        }));
        seen[id] = {
          field: textContrast(picture, { x: 2, y: 2, w: box.width / 2, h: box.height - 4 }),
          // the list is drawn on the options' own background: a see-through one leaves it to the engine
          options: options.map(([fg, bg]) => (/rgba\(.*, 0\)$/.test(bg) ? 'no background' : contrastRatio(hex(fg), hex(bg)))),
        };
      }
      for (const [id] of themes) {
        expect({ id, field: seen[id].field >= 4.5, options: seen[id].options.map((c) => typeof c === 'number' && c >= 4.5) })
          .toEqual({ id, field: true, options: [true, true, true, true, true] });
      }
    } finally {
      await s.close();
    }
  });
});
