// Line icons of the settings menu and dialog, drawn like the toolbar's.
import { Icon } from './icons';

export const GeneralIcon = () => (
  <Icon size={14}><path d="M2 4h7M12 4h2M2 12h2M7 12h7" /><circle cx="10.5" cy="4" r="1.5" /><circle cx="5.5" cy="12" r="1.5" /></Icon>
);
export const AppearanceIcon = () => (
  <Icon size={14}><path d="M8 1.5a6.5 6.5 0 1 0 0 13c1 0 1.5-.7 1.5-1.4 0-1-.8-1.3-.8-2.1 0-.8.6-1.3 1.5-1.3h1.6a2.7 2.7 0 0 0 2.7-2.7c0-3-2.9-5.5-6.5-5.5z" /><circle cx="4.8" cy="7.5" r=".8" /><circle cx="7" cy="4.6" r=".8" /><circle cx="10.4" cy="5" r=".8" /></Icon>
);
export const ShortcutsIcon = () => (
  <Icon size={14}><rect x="1.5" y="4" width="13" height="8.5" rx="1.5" /><path d="M4 7h.01M6.5 7h.01M9 7h.01M11.5 7h.01M5 10h6" /></Icon>
);
export const AboutIcon = () => (
  <Icon size={14}><circle cx="8" cy="8" r="6.5" /><path d="M8 7.5v4M8 5h.01" /></Icon>
);
export const SignInIcon = () => (
  <Icon size={14}><path d="M9.5 2.5h3a1 1 0 0 1 1 1v9a1 1 0 0 1-1 1h-3" /><path d="M6.5 11L9.5 8 6.5 5M9.5 8H2" /></Icon>
);
export const CloseIcon = () => (
  <Icon size={14}><path d="M3.5 3.5l9 9M12.5 3.5l-9 9" /></Icon>
);
export const ChevronDownIcon = () => (
  <Icon size={12}><path d="M4 6l4 4 4-4" /></Icon>
);
export const CheckIcon = () => (
  <Icon size={12}><path d="M3.5 8.5l3 3 6-7" /></Icon>
);
