// The worker behind tonecast.js: one converter, one call at a time.

import { Tonecast } from './tonecast-core.js';

const converter = Tonecast.create();
converter.catch(() => {});  // reported by the first call that needs it

self.onmessage = async ({ data }) => {
  const { id, type, bytes, options, progress } = data;
  try {
    const tc = await converter;
    let result;
    if (type === 'version') {
      result = tc.version();
    } else {
      const info = tc.open(bytes);
      if (type === 'load') {
        result = info;
      } else if (type === 'plan') {
        result = tc.plan(options);
      } else if (type === 'renderWav') {
        const onProgress = progress ? (done, total) => self.postMessage({ id, type: 'progress', done, total }) : null;
        result = tc.renderWav(options, onProgress);
        self.postMessage({ id, type: 'result', result }, [result.buffer]);
        return;
      } else {
        throw new Error(`unknown call ${type}`);
      }
    }
    self.postMessage({ id, type: 'result', result });
  } catch (error) {
    self.postMessage({ id, type: 'error', message: error instanceof Error ? error.message : String(error) });
  }
};
