import { forwardRef } from 'react';
import { createPortal } from 'react-dom';
import type { ShowcaseKey } from '../files/projectFiles';

const showcases: { key: ShowcaseKey; label: string }[] = [
  { key: 'simple', label: 'Simple Showcase' },
  { key: 'automation', label: 'Automation Showcase' },
  { key: 'sorting', label: 'Sorting Showcase' },
  { key: 'scripting', label: 'Scripting Showcase' },
];

interface Props {
  onBlank(): void;
  onShowcase(key: ShowcaseKey): void;
}

/** The New menu, rendered into the document body below the bar's left end. */
export const NewMenu = forwardRef<HTMLDivElement, Props>(function NewMenu({ onBlank, onShowcase }, ref) {
  return createPortal(
    <div className="new-menu" ref={ref}>
      <div className="new-menu-title">New Project</div>
      <div className="new-menu-divider" />
      <button className="new-menu-item" onClick={onBlank}>Blank Project</button>
      <div className="new-menu-divider" />
      <div className="new-menu-section">Showcases</div>
      {showcases.map((s) => (
        <button key={s.key} className="new-menu-item" onClick={() => onShowcase(s.key)}>{s.label}</button>
      ))}
    </div>,
    document.body,
  );
});
