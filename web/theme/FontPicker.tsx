import { useEffect, useRef, useState } from 'react';
import type { FontChoice } from './catalogue';
import { ChevronDownIcon } from './settingsIcons';

interface Props {
  value: string;
  options: readonly FontChoice[];
  onChange(value: string): void;
}

/** A dropdown of the interface fonts, each option set in its own face. */
export function FontPicker({ value, options, onChange }: Props) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const shown = options.find((o) => o.value === value) ?? options[0];

  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      if (!box.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);

  return (
    <div className="font-picker" ref={box}>
      <button className={'font-picker-trigger' + (open ? ' open' : '')} onClick={() => setOpen((o) => !o)}>
        <span className="font-picker-label" style={{ fontFamily: value }}>{shown?.label}</span>
        <span className="font-picker-chevron"><ChevronDownIcon /></span>
      </button>
      {open && (
        <div className="font-picker-dropdown">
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
