// Line icons of the toolbar, its menus and the settings, drawn in the current text colour.
import type { ReactNode } from 'react';

export function Icon({ size = 16, children }: { size?: number; children: ReactNode }) {
  return (
    <svg width={size} height={size} viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth={1.4}
      strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      {children}
    </svg>
  );
}

export const NewIcon = () => (
  <Icon><path d="M9.5 1.5H4a1 1 0 0 0-1 1v11a1 1 0 0 0 1 1h8a1 1 0 0 0 1-1V5z" /><path d="M9.5 1.5V5H13" /><path d="M8 7.5v4M6 9.5h4" /></Icon>
);
export const OpenIcon = () => (
  <Icon><path d="M1.5 13V3.5a1 1 0 0 1 1-1h3.5l1.5 1.5h5a1 1 0 0 1 1 1V6" /><path d="M1.5 13l2-6h11l-2 6z" /></Icon>
);
export const SaveIcon = () => (
  <Icon><path d="M2.5 2.5h9l2 2v9h-11z" /><path d="M5 2.5v3.5h5.5V2.5" /><rect x="5" y="9" width="6" height="4.5" /></Icon>
);
export const ExportIcon = () => (
  <Icon><path d="M8 1.5v8M5 6.5l3 3 3-3" /><path d="M1.5 10v3.5h13V10" /></Icon>
);
export const UndoIcon = () => (
  <Icon><path d="M4.5 3L2 5.5 4.5 8" /><path d="M2 5.5h8a4 4 0 0 1 0 8H6" /></Icon>
);
export const RedoIcon = () => (
  <Icon><path d="M11.5 3L14 5.5 11.5 8" /><path d="M14 5.5H6a4 4 0 0 0 0 8h4" /></Icon>
);
export const ZoomOutIcon = () => (
  <Icon><circle cx="7" cy="7" r="5" /><path d="M14.5 14.5l-4-4M5 7h4" /></Icon>
);
export const ZoomInIcon = () => (
  <Icon><circle cx="7" cy="7" r="5" /><path d="M14.5 14.5l-4-4M5 7h4M7 5v4" /></Icon>
);
export const FitIcon = () => (
  <Icon><path d="M1.5 5V1.5H5M11 1.5h3.5V5M14.5 11v3.5H11M5 14.5H1.5V11" /></Icon>
);
export const PresentIcon = () => (
  <Icon><rect x="1.5" y="2.5" width="13" height="9" rx="1" /><path d="M8 11.5v2.5M5 14h6" /><path d="M6.5 5v4l3.5-2z" /></Icon>
);
export const SearchIcon = () => (
  <Icon><circle cx="7" cy="7" r="5" /><path d="M14.5 14.5l-4-4" /></Icon>
);
export const PropertiesIcon = () => (
  <Icon><rect x="1.5" y="2.5" width="13" height="11" rx="1" /><path d="M10 2.5v11" /></Icon>
);
export const SettingsIcon = () => (
  <Icon><circle cx="8" cy="8" r="2.2" /><path d="M8 1.5v2M8 12.5v2M1.5 8h2M12.5 8h2M3.4 3.4l1.4 1.4M11.2 11.2l1.4 1.4M3.4 12.6l1.4-1.4M11.2 4.8l1.4-1.4" /></Icon>
);
export const ProjectsIcon = () => (
  <Icon><rect x="1.5" y="1.5" width="5" height="5" rx=".5" /><rect x="9.5" y="1.5" width="5" height="5" rx=".5" /><rect x="1.5" y="9.5" width="5" height="5" rx=".5" /><rect x="9.5" y="9.5" width="5" height="5" rx=".5" /></Icon>
);
export const CommentsIcon = () => (
  <Icon><path d="M2 2.5h12v8.5H6l-3.5 3v-3H2z" /></Icon>
);
export const ShareIcon = () => (
  <Icon><circle cx="12" cy="3.5" r="2" /><circle cx="4" cy="8" r="2" /><circle cx="12" cy="12.5" r="2" /><path d="M5.8 7l4.4-2.5M5.8 9l4.4 2.5" /></Icon>
);
export const OfflineIcon = () => (
  <Icon><path d="M1.5 6a9.5 9.5 0 0 1 13 0M3.8 8.5a6.2 6.2 0 0 1 8.4 0M6 11a3 3 0 0 1 4 0" /><circle cx="8" cy="13.2" r=".6" /><path d="M2 2l12 12" /></Icon>
);

export const MenuIcon = ({ open }: { open: boolean }) => (
  <Icon size={18}>{open ? <path d="M3 3l10 10M13 3L3 13" /> : <path d="M2 4h12M2 8h12M2 12h12" />}</Icon>
);

export const MindMapModeIcon = () => (
  <Icon size={14}><circle cx="8" cy="8" r="2.5" /><circle cx="2.8" cy="3.5" r="1.5" /><circle cx="13.2" cy="3.5" r="1.5" /><circle cx="8" cy="14" r="1.5" /><path d="M6.2 6.4L4 4.6M9.8 6.4L12 4.6M8 10.5v2" /></Icon>
);
export const MindfulModeIcon = () => (
  <Icon size={14}><path d="M5.5 11.5a5 5 0 1 1 5 0V13h-5z" /><path d="M6 15h4" /></Icon>
);
export const BrainstormModeIcon = () => (
  <Icon size={14}><path d="M8 1.5l1.9 4.1 4.5.5-3.3 3 .9 4.4L8 11.3l-4 2.2.9-4.4-3.3-3 4.5-.5z" /></Icon>
);
