// Debian's Chromium, headless, for the tests and the benchmark: the one on
// PATH (or CHROMIUM), never a downloaded one, with a new empty profile and
// no background traffic.

import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (found.status === 0) return found.stdout.trim();
  }
  throw new Error('no chromium on PATH (Debian: apt-get install chromium)');
}

// A persistent context on a fresh profile folder, removed by close().
export async function launch(options = {}) {
  const userData = mkdtempSync(join(tmpdir(), 'tonecast-chromium-'));
  const context = await chromium.launchPersistentContext(userData, {
    executablePath: findChromium(),
    headless: true,  // --headless; playwright adds --no-sandbox itself
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    ...options,
  });
  const page = context.pages()[0] || await context.newPage();
  return {
    context,
    page,
    close: async () => {
      await context.close();
      rmSync(userData, { recursive: true, force: true });
    },
  };
}
