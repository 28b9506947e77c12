import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

// The real desktop program under the X server that scripts/test starts (xvfb-run), driven by WebKitWebDriver.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL('../..', import.meta.url)),
    include: ['tests/desktop/**/*.test.ts'],
    environment: 'node',
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
