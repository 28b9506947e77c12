// Mindful mode in Chromium: thoughts typed, pasted and dictated become topic branches with emotion
// colours and markers; slow classifications; corrections from the context menu; offline capture.
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { shotPath } from './harness';
import type { FixtureSite } from './canvasFixturePage';
import { buildMindfulPage, chooseMode, mapOutline, openMindful, type ServiceCall } from './mindfulPage';

let site: FixtureSite;
beforeAll(async () => { site = await buildMindfulPage(); }, 120_000);
afterAll(async () => { await site?.close(); });

// The emotion lexicon the service hands out on the first poll.
const emotionWords = (call: ServiceCall) => (call.path === '/api/emotions' && call.query === '?since=0'
  ? { body: { version: 3, words: [
    { word: 'deadline', emotion: 'anxious', weight: 3 },
    { word: 'mortgage', emotion: 'anxious', weight: 3 },
    { word: 'painted', emotion: 'joyful', weight: 3 },
    { word: 'watercolor', emotion: 'joyful', weight: 3 },
  ] } }
  : undefined);

const box = (page: Page) => page.locator('.mindful-textarea');

/** Writes a thought into the box and sends it with Enter. */
async function writeThought(page: Page, text: string) {
  await box(page).fill(text);
  await box(page).press('Enter');
}

/** The thought node with that text: its drawn border and its markers. */
function thoughtLook(page: Page, text: string) {
  return page.evaluate((t) => {
    const s = window.__mindful!.documentStore.getState();
    const all = s.root.children.flatMap((c) => c.children);
    const node = all.find((n) => n.text === t);
    if (!node) return null;
    // A custom border is drawn as a halo around the shape, whether the node is selected or not.
    const halo = document.querySelector(`.mind-map-node[data-node-id="${node.id}"] .node-body > :not(.node-shape)`);
    return { markers: node.markers, border: node.style.borderColor, halo: halo?.getAttribute('stroke') ?? null };
  }, text);
}

async function clearSelection(page: Page) {
  await page.evaluate(() => window.__mindful!.documentStore.getState().selectNode(null));
}

test('typed and pasted thoughts become coloured topic branches, with a question about the newest', async () => {
  const s = await openMindful(site, { service: emotionWords });
  try {
    const { page } = s;
    await chooseMode(page, 'Mindful');
    await expect.poll(() => s.callsTo('/api/emotions').length).toBeGreaterThan(0);
    await box(page).click();
    await box(page).pressSequentially('I had a long meeting with my boss about the deadline. ');
    // the sentence end placed it at once and emptied the box
    await expect.poll(() => mapOutline(page)).toEqual([['Work & Career', ['I had a long meeting with my boss about the deadline.']]]);
    expect(await box(page).inputValue()).toBe('');
    expect(await thoughtLook(page, 'I had a long meeting with my boss about the deadline.'))
      .toEqual({ markers: ['anxious'], border: '#fb923c', halo: '#fb923c' });
    // The question quotes the thought, unless the session's draw lands on the one template that quotes nothing.
    await expect.poll(() => page.locator('.question-panel .question-text').textContent())
      .toMatch(/I had a long meeting|^If someone you trust read what you just wrote, /);
    const firstType = await page.locator('.question-archetype-tag').textContent();

    // pasting two sentences and a short tail, with nothing selected: a new branch; the tail stays
    await clearSelection(page);
    await box(page).fill('I painted a watercolor landscape this evening. We paid the mortgage and the taxes. Ok. ');
    await expect.poll(() => mapOutline(page)).toEqual([
      ['Work & Career', ['I had a long meeting with my boss about the deadline.']],
      ['Creativity', ['I painted a watercolor landscape this evening.', 'We paid the mortgage and the taxes.']],
    ]);
    expect(await box(page).inputValue()).toBe('Ok. ');
    expect(await thoughtLook(page, 'I painted a watercolor landscape this evening.'))
      .toMatchObject({ markers: ['joyful'], halo: '#fbbf24' });
    // Enter sends the rest of the box as it is; Shift+Enter only breaks the line
    await clearSelection(page);
    await box(page).fill('');
    await box(page).pressSequentially('My daughter started kindergarten');
    await box(page).press('Shift+Enter');
    expect(await box(page).inputValue()).toBe('My daughter started kindergarten\n');
    await box(page).press('Enter');
    await expect.poll(() => mapOutline(page).then((m) => m.map((b) => b[0]))).toEqual(['Work & Career', 'Creativity', 'Parenting']);
    const branchFill = await page.evaluate(() => {
      const parenting = window.__mindful!.documentStore.getState().root.children[2];
      return document.querySelector(`.mind-map-node[data-node-id="${parenting.id}"] .node-shape`)?.getAttribute('fill');
    });
    expect(branchFill).toBe('#fda4af');
    // each new thought is asked about with another question type
    await expect.poll(() => page.locator('.question-archetype-tag').textContent()).not.toBe(firstType);
    await page.screenshot({ path: shotPath('mindful-panel') });

    // Continue asks another question of another type about the same thought
    const before = await page.locator('.question-archetype-tag').textContent();
    await page.locator('.question-btn.continue').click();
    expect(await page.locator('.question-archetype-tag').textContent()).not.toBe(before);
    // Stop gives the closing prompt; leaving the mode and coming back asks nothing about old thoughts
    await page.locator('.question-btn.stop').click();
    expect(await page.locator('.question-archetype-tag').textContent()).toBe('Closing');
    expect(await page.locator('.question-text').textContent()).toContain('about Parenting');
    await chooseMode(page, 'Mind Map');
    expect(await page.locator('.mindful-bottom-panel').count()).toBe(0);
    await chooseMode(page, 'Mindful');
    expect(await page.locator('.question-panel').count()).toBe(0);
    // every thought was one history step
    expect(await page.evaluate(() => window.__mindful!.documentStore.getState().historyIndex)).toBe(3);
    // Signed out, the two thoughts off the board still asked the service, without a token.
    expect(s.callsTo('/api/classify').map((c) => [(c.body as { sentence: string }).sentence, c.auth])).toEqual([
      ['I painted a watercolor landscape this evening.', null], ['My daughter started kindergarten', null],
    ]);
  } finally {
    await s.close();
  }
});

test('a slow classification lands when it answers, and is dropped when another project opened meanwhile', async () => {
  const s = await openMindful(site, {
    signedIn: true,
    service: (call) => (call.path === '/api/classify'
      ? { delayMs: 700, body: { topic: 'Travel', confidence: 0.9, emotion: 'calm' } }
      : undefined),
  });
  try {
    const { page } = s;
    await chooseMode(page, 'Mindful');
    await writeThought(page, 'Something without any topic words here.');
    await expect.poll(() => s.callsTo('/api/classify').length).toBe(1);
    expect(s.callsTo('/api/classify')[0]).toMatchObject({
      method: 'POST', auth: 'Bearer test-token', body: { sentence: 'Something without any topic words here.', boardTopics: [] },
    });
    // a sentence classified locally meanwhile lands first
    await writeThought(page, 'My boss moved the deadline again.');
    await expect.poll(() => mapOutline(page)).toEqual([
      ['Work & Career', ['My boss moved the deadline again.']],
      ['Travel', ['Something without any topic words here.']],
    ]);
    expect(await thoughtLook(page, 'Something without any topic words here.')).toMatchObject({ markers: ['calm'], halo: '#5eead4' });

    await clearSelection(page);
    await writeThought(page, 'Another sentence with no topic at all.');
    await expect.poll(() => s.callsTo('/api/classify').length).toBe(2);
    await page.evaluate(() => window.__mindful!.documentStore.getState().newProject());
    await page.waitForTimeout(1200);
    expect(await mapOutline(page)).toEqual([]);
    const log = await page.evaluate(() => window.__mindful!.sessionStore.getState().activeSession!.nodes.map((t) => [t.sentence, t.placed]));
    expect(log.at(-1)).toEqual(['Another sentence with no topic at all.', false]);
  } finally {
    await s.close();
  }
});

test('corrections from the context menu change the thought and report its words', async () => {
  const s = await openMindful(site, { service: emotionWords });
  try {
    const { page } = s;
    await chooseMode(page, 'Mindful');
    await expect.poll(() => s.callsTo('/api/emotions').length).toBeGreaterThan(0);
    for (const text of ['My boss moved the deadline again.', 'We paid the mortgage and the taxes.']) {
      await clearSelection(page);
      await writeThought(page, text);
      await expect.poll(() => thoughtLook(page, text)).not.toBeNull();
    }
    // the thought on the left side of the map, so its submenus open inside the window
    const id = await page.evaluate(() => window.__mindful!.documentStore.getState().root.children[1].children[0].id);
    // the entries are there in Mind Map mode too
    await chooseMode(page, 'Mind Map');
    const open = async () => {
      await page.locator(`.mind-map-node[data-node-id="${id}"] .node-shape`).click({ button: 'right' });
      await page.waitForSelector('.context-menu');
    };
    await open();
    await page.locator('.context-menu-item.has-submenu', { hasText: 'Correct Emotion' }).hover();
    const options = page.locator('.context-submenu .context-menu-item');
    expect(await options.allTextContents()).toEqual(['\u2600Joyful', '~Calm', '\u25C7Anxious', '\u25B2Frustrated', '\u25C6Sad', '\u2191Hopeful', '\u2014Neutral']);
    expect(await page.locator('.context-submenu .context-menu-item.active').textContent()).toBe('\u25C7Anxious');
    await page.screenshot({ path: shotPath('mindful-correct-emotion') });
    await options.filter({ hasText: 'Sad' }).click();
    expect(await page.locator('.context-menu').count()).toBe(0);
    expect(await thoughtLook(page, 'We paid the mortgage and the taxes.')).toMatchObject({ markers: ['sad'], halo: '#818cf8' });
    await expect.poll(() => s.callsTo('/api/emotions/suggest').map((c) => c.body)).toEqual([
      { word: 'paid', emotion: 'sad', weight: 1 }, { word: 'mortgage', emotion: 'sad', weight: 1 }, { word: 'taxes', emotion: 'sad', weight: 1 },
    ]);

    await open();
    await page.locator('.context-menu-item.has-submenu', { hasText: 'Correct Topic' }).hover();
    expect(await page.locator('.context-submenu .context-menu-item').allTextContents()).toEqual(['Work & Career']);
    await page.screenshot({ path: shotPath('mindful-correct-topic') });
    await page.locator('.context-submenu .context-menu-item', { hasText: 'Work & Career' }).click();
    expect(await mapOutline(page)).toEqual([
      ['Work & Career', ['My boss moved the deadline again.', 'We paid the mortgage and the taxes.']],
      ['Finance', []],
    ]);
    await expect.poll(() => s.callsTo('/api/lexicon/suggest-batch').map((c) => c.body)).toEqual([{ entries: [
      { word: 'paid', topic: 'Work & Career', weight: 1 }, { word: 'mortgage', topic: 'Work & Career', weight: 1 },
      { word: 'taxes', topic: 'Work & Career', weight: 1 },
    ] }]);
    // a topic branch itself offers no corrections
    const branchId = await page.evaluate(() => window.__mindful!.documentStore.getState().root.children[0].id);
    await page.keyboard.press('Escape');
    await page.locator(`.mind-map-node[data-node-id="${branchId}"] .node-shape`).click({ button: 'right' });
    await page.waitForSelector('.context-menu');
    expect(await page.locator('.context-menu', { hasText: 'Correct Emotion' }).count()).toBe(0);
  } finally {
    await s.close();
  }
});

test('offline, thoughts are classified locally and Brainstorm is not offered', async () => {
  const s = await openMindful(site, { signedIn: true });
  try {
    const { page } = s;
    await chooseMode(page, 'Mindful');
    await writeThought(page, 'Something without any topic words here.');
    await expect.poll(() => s.callsTo('/api/classify').length).toBe(1);
    await s.context.setOffline(true);
    const brainstorm = page.locator('.mode-switcher .mode-btn', { hasText: 'Brainstorm' });
    await expect.poll(() => brainstorm.isDisabled()).toBe(true);
    expect(await brainstorm.getAttribute('title')).toBe('Brainstorm (requires internet)');
    await clearSelection(page);
    await writeThought(page, 'My boss moved the deadline again.');
    await expect.poll(() => mapOutline(page).then((m) => m.map((b) => b[0]))).toEqual(['Uncategorized', 'Work & Career']);
    await page.screenshot({ path: shotPath('mindful-offline') });
    expect(s.callsTo('/api/classify')).toHaveLength(1);
  } finally {
    await s.close();
  }
});

test('dictated sentences are placed; dictation ends with the panel and nothing is placed after', async () => {
  const s = await openMindful(site, { speech: true });
  try {
    const { page } = s;
    await chooseMode(page, 'Mindful');
    const voice = page.locator('.mindful-voice-btn');
    expect(await voice.getAttribute('title')).toBe('Voice input');
    await voice.click();
    expect(await voice.getAttribute('class')).toBe('mindful-voice-btn listening');
    expect(await box(page).getAttribute('placeholder')).toBe('Listening...');
    expect(await box(page).isDisabled()).toBe(true);
    await page.screenshot({ path: shotPath('mindful-listening') });
    expect(await page.evaluate(() => window.__speech!.say('we need to refinance the mortgage before the rates go up'))).toBe(true);
    expect(await page.evaluate(() => window.__speech!.say('too short'))).toBe(true);
    await expect.poll(() => mapOutline(page)).toEqual([['Finance', ['we need to refinance the mortgage before the rates go up']]]);

    await chooseMode(page, 'Mind Map');
    expect(await page.evaluate(() => window.__speech!.instances[0].stopped)).toBe(true);
    await page.evaluate(() => window.__speech!.say('a late result after the panel has closed'));
    await page.waitForTimeout(300);
    expect(await mapOutline(page)).toEqual([['Finance', ['we need to refinance the mortgage before the rates go up']]]);

    // opening another project ends dictation too
    await chooseMode(page, 'Mindful');
    await voice.click();
    await page.evaluate(() => window.__mindful!.documentStore.getState().newProject());
    expect(await page.evaluate(() => window.__speech!.instances[1].stopped)).toBe(true);
    expect(await voice.getAttribute('class')).toBe('mindful-voice-btn');
    await page.evaluate(() => window.__speech!.say('a result that arrives for the old project'));
    await page.waitForTimeout(300);
    expect(await mapOutline(page)).toEqual([]);
  } finally {
    await s.close();
  }
});
