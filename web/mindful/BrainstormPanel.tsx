// The idea box of Brainstorm mode: an idea (typed, or a suggestion chip) goes to the service, and
// its answer grows the map; failures show one error line and keep the idea in the box.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useStore } from 'zustand';
import { viewStore } from '../canvas/viewStore';
import { requestBrainstorm } from './brainstorm';
import { StarIcon } from './icons';

export function BrainstormPanel() {
  const appMode = useStore(viewStore, (s) => s.appMode);
  const isOnline = useStore(viewStore, (s) => s.isOnline);
  const [idea, setIdea] = useState('');
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [suggestions, setSuggestions] = useState<string[]>([]);
  const running = useRef(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => void (mounted.current = false);
  }, []);

  const submit = async (text: string) => {
    const trimmed = text.trim();
    if (trimmed === '' || running.current) return;
    running.current = true;
    setLoading(true);
    setError(null);
    setSuggestions([]);
    const outcome = await requestBrainstorm(trimmed);
    running.current = false;
    if (!mounted.current) return;
    if (outcome.kind === 'done') setIdea('');
    if (outcome.kind === 'error') setError(outcome.error);
    if (outcome.kind !== 'stale' && outcome.suggestions.length > 0) setSuggestions(outcome.suggestions);
    setLoading(false);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      void submit(idea);
    }
  };

  if (appMode !== 'brainstorm') return null;

  return (
    <div className="brainstorm-panel">
      <div className="brainstorm-input-section">
        <div className="brainstorm-input-row">
          <textarea
            className="brainstorm-textarea"
            rows={2}
            value={idea}
            disabled={loading || !isOnline}
            placeholder={isOnline ? 'Describe your idea and watch it come to life...' : 'Brainstorm requires an internet connection'}
            onChange={(e) => setIdea(e.target.value)}
            onKeyDown={onKeyDown}
          />
          <button
            className={loading ? 'brainstorm-submit loading' : 'brainstorm-submit'}
            title="Brainstorm (Enter)"
            disabled={loading || !isOnline || idea.trim() === ''}
            onClick={() => void submit(idea)}
          >
            {loading ? <span className="brainstorm-spinner" /> : <StarIcon />}
          </button>
        </div>
        {error && <div className="brainstorm-error">{error}</div>}
      </div>
      {suggestions.length > 0 && (
        <div className="brainstorm-suggestions">
          <span className="brainstorm-suggestions-label">Explore further:</span>
          <div className="brainstorm-suggestion-chips">
            {suggestions.map((s, i) => (
              <button key={i} className="brainstorm-chip" disabled={loading} onClick={() => void submit(s)}>{s}</button>
            ))}
          </div>
        </div>
      )}
    </div>
  );
}
