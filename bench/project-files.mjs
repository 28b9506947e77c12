// Builds and runs the native benchmark of the project file commands (save, load, list of a 10,000-node
// project) and prints the median times. Run with: node bench/project-files.mjs
import { execFileSync } from 'node:child_process';
import { readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('..', import.meta.url));
const sources = [
  ...readdirSync(join(root, 'src/main'))
    .filter((f) => f.endsWith('.cpp') && f !== 'main.cpp' && f !== 'commands.cpp')
    .map((f) => join(root, 'src/main', f)),
  ...readdirSync(join(root, 'src/platform'))
    .filter((f) => f.endsWith('.cpp'))
    .map((f) => join(root, 'src/platform', f)),
  join(root, 'bench/project_files_bench.cpp'),
];
const binary = join(tmpdir(), `tw-project-files-bench-${process.pid}`);
execFileSync('g++', ['-std=c++20', '-O2', '-I', root, ...sources, '-o', binary], { stdio: 'inherit' });
try {
  execFileSync(binary, { stdio: 'inherit' });
} finally {
  rmSync(binary, { force: true });
}
