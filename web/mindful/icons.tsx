// The line icons of the Mindful and Brainstorm panels, drawn in the current text colour.

export function MicrophoneIcon() {
  return (
    <svg width={16} height={16} viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth={1.3}>
      <rect x={5.5} y={1.5} width={5} height={8} rx={2.5} />
      <path d="M3 7.5a5 5 0 0010 0" />
      <path d="M8 12.5v2" />
    </svg>
  );
}

export function SendArrowIcon() {
  return (
    <svg width={16} height={16} viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth={1.5}>
      <path d="M2 8h10M9 5l3 3-3 3" />
    </svg>
  );
}

export function StarIcon() {
  return (
    <svg width={18} height={18} viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth={1.2} strokeLinejoin="round">
      <path d="M8 1.5l1.5 3 3.5.5-2.5 2.5.5 3.5L8 9.5 4.5 11l.5-3.5L2.5 5l3.5-.5L8 1.5z" />
    </svg>
  );
}
