// The toolbar's global keys. Ctrl means Control or Meta; Shift and Alt are ignored unless a row names Shift.
export type GlobalAction =
  | 'save' | 'saveAs' | 'open' | 'export' | 'new' | 'present' | 'resetView' | 'zoomIn' | 'zoomOut';

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

/** The action a keydown asks for, or null when the key is not one of ours. */
export function globalShortcut(e: KeyLike): GlobalAction | null {
  if (e.key === 'F5') return 'present';
  if (!(e.ctrlKey || e.metaKey)) return null;
  switch (e.key) {
    case 's':
    case 'S':
      return e.shiftKey ? 'saveAs' : 'save';
    case 'o': return 'open';
    case 'e': return 'export';
    case 'n': return 'new';
    case '0': return 'resetView';
    case '=': return 'zoomIn';
    case '-': return 'zoomOut';
    default: return null;
  }
}
