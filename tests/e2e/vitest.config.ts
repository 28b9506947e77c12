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
    // Each file drives its own Chromium, a load of four to five by itself: with half the cores as workers an
    // 8-core machine ran at a load of 19, single tests took up to 34 of their 60 s, and timed checks (toasts,
    // debounces, gestures) failed once it was busier still. A quarter of the cores takes as long in all.
    maxWorkers: Math.max(1, Math.floor(availableParallelism() / 4)),
  },
});
