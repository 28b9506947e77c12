// The notification texts of the last script run that produced any, stacked at the bottom centre of the
// window; a click on one dismisses it.
import { useStore } from 'zustand';
import { documentStore } from '../document/store';

export function NotificationStack() {
  const texts = useStore(documentStore, (s) => s.actionNotifications);
  const dismiss = useStore(documentStore, (s) => s.dismissNotification);
  if (texts.length === 0) return null;
  return (
    <div className="action-notification-stack">
      {texts.map((text, i) => (
        <div key={i} className="action-notification-toast" onClick={() => dismiss(i)}>{text}</div>
      ))}
    </div>
  );
}
