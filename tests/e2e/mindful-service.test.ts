// Mindful and Brainstorm against the service stand-in, signed in through the web build's dialog:
// the lexicon polls reach the service, an off-board thought is classified there, and Brainstorm
// shows the service's refusal and then grows the map.
import { afterEach, beforeEach, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { openPage, shotPath, type Session } from './harness';
import { routeToStandIn, startRoutedStandIn } from '../service/routing';
import type { StandIn } from '../service/standIn';

let service: StandIn;
let session: Session | null = null;

beforeEach(async () => {
  service = await startRoutedStandIn();
  service.addUser('ada@example.com', 'correct horse', 'Ada');
});
afterEach(async () => {
  await session?.close();
  session = null;
  await service.close();
});

async function signedIn(): Promise<Page> {
  session = await openPage({ prepare: (context) => routeToStandIn(context, service) });
  const { page } = session;
  await page.fill('.auth-modal input[name=email]', 'ada@example.com');
  await page.fill('.auth-modal input[name=password]', 'correct horse');
  await page.click('.auth-submit');
  await page.waitForSelector('.mind-map-node[data-node-id="root"]');
  return page;
}

const drawnTexts = (page: Page) => page.locator('.mind-map-node .node-fo-content').allTextContents()
  .then((texts) => texts.map((t) => t.trim()));

test('signed in, an off-board thought is classified by the service and Brainstorm grows the map', async () => {
  const page = await signedIn();
  await expect.poll(() => service.count('GET', '/api/lexicon') + service.count('GET', '/api/emotions')).toBe(2);

  await page.locator('.mode-switcher .mode-btn', { hasText: 'Mindful' }).click();
  const box = page.locator('.mindful-textarea');
  await box.fill('My boss moved the deadline again.');
  await box.press('Enter');
  await expect.poll(() => drawnTexts(page)).toContain('Work & Career');
  expect(service.count('POST', '/api/classify')).toBe(0);
  // a press on the empty canvas clears the selection, so the next thought is classified afresh
  await page.mouse.click(200, 150);
  await box.fill('Something without any topic words here.');
  await box.press('Enter');
  await expect.poll(() => service.count('POST', '/api/classify')).toBe(1);
  // the stand-in names the first board topic: the thought joins that branch, no grey branch appears
  await expect.poll(() => drawnTexts(page)).toContain('Something without any topic words here.');
  expect(await drawnTexts(page)).not.toContain('Uncategorized');

  await page.locator('.mode-switcher .mode-btn', { hasText: 'Brainstorm' }).click();
  const idea = page.locator('.brainstorm-textarea');
  service.switches.failures.push({ status: 429, path: '/api/brainstorm', body: { error: 'Too many requests' } });
  await idea.fill('Plan a garden');
  await idea.press('Enter');
  await expect.poll(() => page.locator('.brainstorm-error').textContent()).toBe('Rate limit reached \u2014 try again in a minute');
  await idea.press('Enter');
  await expect.poll(() => drawnTexts(page)).toContain('Plan a garden: first step');
  expect(await page.locator('.brainstorm-error').count()).toBe(0);
  expect(await idea.inputValue()).toBe('');
  await page.screenshot({ path: shotPath('mindful-service-brainstorm') });
});
