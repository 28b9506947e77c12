import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));

// The page lives in web/; its build output goes to dist/, which the native build embeds.
// DIST_DIR moves the output (parallel builds, tests of a build in a temporary folder).
export default defineConfig({
  root: `${here}web`,
  base: './',
  publicDir: `${here}web/public`,
  plugins: [react()],
  build: {
    outDir: process.env.DIST_DIR ?? `${here}dist`,
    emptyOutDir: true,
  },
  test: {
    root: here,
    include: ['web/**/*.test.ts', 'web/**/*.test.tsx'],
    environment: 'node',
  },
});
