// Opening the page signed in against the service stand-in, for the cloud, comments and sharing tests.
import type { Page } from 'playwright-core';
import { openPage, type Session } from './harness';
import { routeToStandIn } from '../service/routing';
import type { StandIn } from '../service/standIn';

/** Signs in through the sign-in dialog (the web build shows it at once; the desktop build from the menu). */
export async function signInThroughDialog(page: Page, email: string, password: string): Promise<void> {
  if ((await page.locator('.auth-modal').count()) === 0) await page.click('.account-signin-btn');
  await page.fill('.auth-modal input[name=email]', email);
  await page.fill('.auth-modal input[name=password]', password);
  await page.click('.auth-submit');
  await page.locator('.auth-modal').waitFor({ state: 'detached' });
  await page.locator('.account-avatar-btn').waitFor();
}

/** A page of a new browser signed in as a user of the stand-in (made when missing). */
export async function openSignedIn(
  service: StandIn, email: string, options: { init?: string; viewport?: { width: number; height: number } } = {},
): Promise<Session> {
  const password = 'password1';
  if (![...service.users.values()].some((u) => u.email === email)) {
    service.addUser(email, password, email.split('@')[0].replace(/^./, (c) => c.toUpperCase()));
  }
  const session = await openPage({ ...options, prepare: (context) => routeToStandIn(context, service) });
  if (options.init) await session.page.locator('.account-signin-btn').waitFor();
  else await session.page.locator('.auth-modal').waitFor();
  await signInThroughDialog(session.page, email, password);
  return session;
}

/** Cloud projects of the stand-in by name. */
export const cloudNames = (service: StandIn): string[] => [...service.projects.values()].map((p) => p.name).sort();

/** Adds a child under the root with Tab, types its text and commits it with Enter. */
export async function addChild(page: Page, text: string) {
  await page.locator('.mind-map-node[data-node-id="root"]').click();
  await page.keyboard.press('Tab');
  await page.waitForSelector('.node-text-editing:focus');
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}
