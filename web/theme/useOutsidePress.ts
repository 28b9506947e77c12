import { useEffect, type RefObject } from 'react';

/** While `open`, a mouse press or touch start outside every element of `refs` calls `onOutside`. */
export function useOutsidePress(open: boolean, refs: RefObject<HTMLElement | null>[], onOutside: () => void): void {
  useEffect(() => {
    if (!open) return;
    const listener = (e: Event) => {
      const target = e.target as Node | null;
      if (refs.some((r) => r.current && target && r.current.contains(target))) return;
      onOutside();
    };
    document.addEventListener('mousedown', listener);
    document.addEventListener('touchstart', listener);
    return () => {
      document.removeEventListener('mousedown', listener);
      document.removeEventListener('touchstart', listener);
    };
    // The refs are stable objects; the callback is read fresh on each opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, onOutside]);
}
