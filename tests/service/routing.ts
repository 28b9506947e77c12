// Sends a browser context's requests for the service endpoint of the build settings, and for
// Google's authorization page, to a running stand-in. Redirects are handed to the browser as they
// are, so it follows them itself (through these routes again).
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { BrowserContext } from 'playwright-core';
import { startStandIn, type StandIn, type StandInOptions } from './standIn';

/** The service endpoint the page was built with. */
export const builtServiceEndpoint: string = JSON.parse(
  readFileSync(join(process.cwd(), 'config/build-settings.json'), 'utf8'),
).serviceEndpoint;
const googleOrigin = 'https://accounts.google.com';

export async function routeToStandIn(context: BrowserContext, standIn: StandIn): Promise<void> {
  for (const origin of [builtServiceEndpoint, googleOrigin]) {
    await context.route(`${origin}/**`, async (route) => {
      const request = route.request();
      const target = standIn.url + request.url().slice(origin.length);
      const headers = { ...request.headers() };
      const response = await route.fetch({ url: target, headers, maxRedirects: 0 });
      await route.fulfill({ response });
    });
  }
}

/** A stand-in that speaks as the built endpoint. */
export function startRoutedStandIn(options: StandInOptions = {}): Promise<StandIn> {
  return startStandIn({ publicUrl: builtServiceEndpoint, ...options });
}
