#!/usr/bin/env node
// A stand-in of the default browser for the desktop sign-in test: opens the given address with
// Google's origin replaced by the service stand-in's, and follows its redirects the way a browser
// would (the last one reaches the program's loopback listener). Usage: fakeBrowser.mjs <stand-in> [<file>] <url>;
// with a file named, the browser waits until that file exists before it opens the address.
import { existsSync } from 'node:fs';

const args = process.argv.slice(2);
const [standIn, address] = [args[0], args[args.length - 1]];
const waitFor = args.length > 2 ? args[1] : '';
while (waitFor && !existsSync(waitFor)) await new Promise((ok) => setTimeout(ok, 50));
let url = address.replace(/^https:\/\/accounts\.google\.com/, standIn);
for (let hop = 0; hop < 5 && url; hop++) {
  const response = await fetch(url, { redirect: 'manual' }).catch(() => null);
  if (!response) break;
  const next = response.headers.get('location');
  await response.text().catch(() => '');
  url = response.status >= 300 && response.status < 400 && next ? new URL(next, url).toString() : '';
}
