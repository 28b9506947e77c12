import { defineConfig } from 'vitest/config';
import type { Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';
import { readFileSync } from 'node:fs';

const here = fileURLToPath(new URL('.', import.meta.url));
// Build settings shared with the native build (service endpoint, application identifier, the desktop
// platform id). TW_BUILD_SETTINGS names another file: tests that talk to the local service stand-in.
const settings = JSON.parse(readFileSync(process.env.TW_BUILD_SETTINGS ?? `${here}config/build-settings.json`, 'utf8'));

// The interface face's Latin file is fetched from the page's head, beside the script. Asked for by the
// first style alone, it came in only after a restored map's first frame, and the page was laid out again.
function preloadInterfaceFace(): Plugin {
  return {
    name: 'preload-interface-face',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, ctx) {
        const file = Object.keys(ctx.bundle ?? {}).find((f) => /^assets\/inter-latin-wght-normal-[\w-]+\.woff2$/.test(f));
        if (!file) throw new Error('the interface face (inter-latin-wght-normal.woff2) is not in the build');
        return [{ tag: 'link', attrs: { rel: 'preload', href: `./${file}`, as: 'font', type: 'font/woff2', crossorigin: true }, injectTo: 'head' }];
      },
    },
  };
}

// The page lives in web/; its build output goes to dist/, which the native build embeds.
// DIST_DIR moves the output (parallel builds, tests of a build in a temporary folder).
export default defineConfig({
  root: `${here}web`,
  base: './',
  publicDir: `${here}web/public`,
  plugins: [react(), preloadInterfaceFace()],
  define: {
    'import.meta.env.TW_SERVICE_ENDPOINT': JSON.stringify(settings.serviceEndpoint),
    'import.meta.env.TW_APP_IDENTIFIER': JSON.stringify(settings.identifier),
    'import.meta.env.TW_WEBSITE_URL': JSON.stringify(settings.websiteUrl),
    'import.meta.env.TW_DESKTOP_PLATFORM_ID': JSON.stringify(settings.desktopPlatformId),
  },
  build: {
    outDir: process.env.DIST_DIR ?? `${here}dist`,
    emptyOutDir: true,
  },
  test: {
    root: here,
    include: ['web/**/*.test.ts', 'web/**/*.test.tsx', 'tools/**/*.test.ts'],
    environment: 'node',
  },
});
