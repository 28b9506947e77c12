import { StrictMode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { prepareExportDrawing } from '../canvas/ExportScene';
import { App } from './App';

/**
 * Renders the application into the page's root element. The first rendering is done at once, while the
 * page's script runs, so the theme is on the page before it is first painted.
 */
export function bootstrap(): void {
  prepareExportDrawing();
  const root = createRoot(document.getElementById('root')!);
  flushSync(() => root.render(
    <StrictMode>
      <App />
    </StrictMode>,
  ));
}
