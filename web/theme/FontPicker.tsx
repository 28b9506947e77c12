import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { FontChoice } from './catalogue';
import { ChevronDownIcon } from './settingsIcons';

interface Props {
  value: string;
  options: readonly FontChoice[];
  onChange(value: string): void;
}

/** The top of an element in the layout, from the page's top, without transforms or scrolling. */
function layoutTop(el: HTMLElement): number {
  let y = 0;
  for (let e: HTMLElement | null = el; e; e = e.offsetParent as HTMLElement | null) y += e.offsetTop;
  return y;
}

/**
 * Scrolls the list's nearest scrolling ancestor (the settings dialog's body) just enough to show the
 * whole list under its trigger. Measured in the layout: the entrance animations scale what is drawn.
 * While the list's own entrance runs, its smaller box also keeps the ancestor from scrolling far
 * enough, so the list asks again when the entrance ends.
 */
function bringIntoView(list: HTMLElement): void {
  for (let el = list.parentElement; el; el = el.parentElement) {
    const overflow = getComputedStyle(el).overflowY;
    if (overflow !== 'auto' && overflow !== 'scroll') continue;
    const bottom = layoutTop(list) + list.offsetHeight - (layoutTop(el) + el.clientTop + el.scrollTop);
    if (bottom > el.clientHeight) el.scrollTop += bottom - el.clientHeight;
    return;
  }
}

/** A dropdown of the interface fonts, each option set in its own face. */
export function FontPicker({ value, options, onChange }: Props) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const shown = options.find((o) => o.value === value) ?? options[0];

  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      if (!box.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);

  // The list opens where it can be seen, also at the foot of a scrolled dialog.
  useLayoutEffect(() => {
    if (open && list.current) bringIntoView(list.current);
  }, [open]);

  return (
    <div className="font-picker" ref={box}>
      <button className={'font-picker-trigger' + (open ? ' open' : '')} onClick={() => setOpen((o) => !o)}>
        <span className="font-picker-label" style={{ fontFamily: value }}>{shown?.label}</span>
        <span className="font-picker-chevron"><ChevronDownIcon /></span>
      </button>
      {open && (
        <div className="font-picker-dropdown" ref={list} onAnimationEnd={(e) => bringIntoView(e.currentTarget)}>
          {options.map((o) => (
            <button key={o.label} className={'font-picker-option' + (o.value === value ? ' active' : '')}
              onClick={() => { onChange(o.value); setOpen(false); }}>
              <span className="font-picker-option-name">{o.label}</span>
              <span className="font-picker-option-preview" style={{ fontFamily: o.value }}>Aa Bb Cc 123</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
