// The page and the program built with the service stand-in as their service endpoint, into a build folder
// of their own (build-stand-in/), with any other build settings a test needs. Tests in one run share the
// folder: a second build with other settings only rebuilds what those settings reach.
import { execFile } from 'node:child_process';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
export const root = process.cwd();
const buildDir = join(root, 'build-stand-in');
/** The shipped build settings. */
export const settings = JSON.parse(await readFile(join(root, 'config/build-settings.json'), 'utf8'));

/** Builds the program for a stand-in at `serviceUrl`; answers the program's path. */
export async function buildForStandIn(serviceUrl: string, extra: Record<string, string> = {}): Promise<string> {
  await mkdir(buildDir, { recursive: true });
  const settingsFile = join(buildDir, 'build-settings.json');
  await writeFile(settingsFile, JSON.stringify({ ...settings, serviceEndpoint: serviceUrl, ...extra }));
  const dist = join(buildDir, 'dist');
  await run('npx', ['vite', 'build', '--logLevel', 'error'], { env: { ...process.env, TW_BUILD_SETTINGS: settingsFile, DIST_DIR: dist } });
  await run('cmake', ['-S', root, '-B', buildDir, '-DCMAKE_BUILD_TYPE=Release', `-DTW_SETTINGS_FILE=${settingsFile}`, `-DDIST_DIR=${dist}`]);
  await run('cmake', ['--build', buildDir, '--target', 'tarnwick-mindmap', '-j4'], { maxBuffer: 64 << 20 });
  return join(buildDir, 'tarnwick-mindmap');
}
