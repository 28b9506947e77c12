// Sends a browser context's requests for the service endpoint of the build settings, and for
// Google's authorization page, to a running stand-in. Redirects are handed to the browser as they
// are, so it follows them itself (through these routes again).
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { BrowserContext, WebSocketRoute } from 'playwright-core';
import { WebSocket } from 'ws';
import { startStandIn, type StandIn, type StandInOptions } from './standIn';

/** The service endpoint the page was built with. */
export const builtServiceEndpoint: string = JSON.parse(
  readFileSync(join(process.cwd(), 'config/build-settings.json'), 'utf8'),
).serviceEndpoint;
const googleOrigin = 'https://accounts.google.com';

/** Cuts a context's collaboration sockets off the stand-in, as a dead network does, and back. */
export interface SocketSwitch {
  /** From now on the context's new sockets open but reach nothing and hear nothing. */
  hold(): void;
  /** Ends the hold and cuts the held sockets (close 4000), so the pages connect for real again. */
  release(): void;
}

export async function routeToStandIn(context: BrowserContext, standIn: StandIn): Promise<SocketSwitch> {
  const sockets = await routeCollabToStandIn(context, standIn);
  for (const origin of [builtServiceEndpoint, googleOrigin]) {
    await context.route(`${origin}/**`, async (route) => {
      const request = route.request();
      const target = standIn.url + request.url().slice(origin.length);
      const headers = { ...request.headers() };
      try {
        const response = await route.fetch({ url: target, headers, maxRedirects: 0 });
        await route.fulfill({ response });
      } catch {
        // The page or its browser closed while the request was on its way (a poll at the end of a test).
        await route.abort().catch(() => {});
      }
    });
  }
  return sockets;
}

/**
 * Carries the page's collaboration sockets for the built endpoint to the stand-in's socket, message by
 * message. A close from the stand-in reaches the page with its code; a connection cut without a close
 * handshake reaches it as the abnormal close 4000 (a page cannot be sent 1006).
 */
export async function routeCollabToStandIn(context: BrowserContext, standIn: StandIn): Promise<SocketSwitch> {
  const origin = builtServiceEndpoint.replace(/^http/, 'ws');
  let holding = false;
  const held = new Set<WebSocketRoute>();
  await context.routeWebSocket((u) => u.href.startsWith(`${origin}/yjs/`), (route: WebSocketRoute) => {
    if (holding) {
      // Accepted, and then silent: whatever the page sends is lost.
      held.add(route);
      route.onMessage(() => undefined);
      route.onClose(() => held.delete(route));
      return;
    }
    const target = standIn.url.replace(/^http/, 'ws') + route.url().slice(origin.length);
    const upstream = new WebSocket(target);
    const waiting: (string | Buffer)[] = [];
    route.onMessage((m) => (upstream.readyState === WebSocket.OPEN ? upstream.send(m) : waiting.push(m)));
    upstream.on('open', () => { for (const m of waiting.splice(0)) upstream.send(m); });
    upstream.on('message', (data: Buffer, binary: boolean) => route.send(binary ? data : data.toString()));
    upstream.on('close', (code: number, reason: Buffer) => {
      const cut = code === 1005 || code === 1006;
      void route.close({ code: cut ? 4000 : code, reason: cut ? 'Connection cut' : reason.toString() }).catch(() => undefined);
    });
    upstream.on('error', () => undefined);
    route.onClose(() => upstream.terminate());
  });
  return {
    hold: () => { holding = true; },
    release() {
      holding = false;
      for (const route of held) void route.close({ code: 4000, reason: 'Connection cut' }).catch(() => undefined);
      held.clear();
    },
  };
}

/** A stand-in that speaks as the built endpoint. */
export function startRoutedStandIn(options: StandInOptions = {}): Promise<StandIn> {
  return startStandIn({ publicUrl: builtServiceEndpoint, ...options });
}
