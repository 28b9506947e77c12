import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';
import { availableParallelism } from 'node:os';

export default defineConfig({
  test: {
    root: fileURLToPath(new URL('../..', import.meta.url)),
    include: ['tests/e2e/**/*.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: true,
    // Each file drives its own Chromium, whose processes keep about four cores busy: at half the cores the
    // machine ran at a load of twice its cores, and tests of toasts, debounces and gestures failed on time.
    maxWorkers: Math.max(1, Math.floor(availableParallelism() / 4)),
  },
});
