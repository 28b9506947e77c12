// Finds nodes by their stored text, selects the first match and centres the view on it; Enter and
// the arrows step through the matches. Everything it holds is dropped when it closes, and when
// another project opens: the matches are nodes of the earlier tree.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { documentStore } from '../document/store';
import type { MindMapNode } from '../document/records';
import { viewStore } from './viewStore';
import { matchNodes, panToCentre } from './navigation';
import './navigation.css';

/** Selects the node and, when it has a box and the canvas exists, pans it to the canvas centre. */
export function goToResult(node: Pick<MindMapNode, 'id'>): void {
  const doc = documentStore.getState();
  doc.selectNode(node.id);
  const box = documentStore.getState().nodePositions.get(node.id);
  const el = document.querySelector<HTMLElement>('.canvas-container');
  if (!box || !el) return;
  const view = viewStore.getState();
  const p = panToCentre(box.x, box.y, view.zoom, el.clientWidth, el.clientHeight);
  view.setPan(p.x, p.y);
}

export function SearchOverlay() {
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<MindMapNode[]>([]);
  const [position, setPosition] = useState(0);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => { input.current?.focus(); }, []);
  useEffect(() => documentStore.subscribe((state, previous) => {
    if (state.projectGeneration === previous.projectGeneration) return;
    setQuery('');
    setResults([]);
    setPosition(0);
  }), []);

  const onQuery = (text: string) => {
    setQuery(text);
    if (text.trim() === '') { setResults([]); return; }
    const list = matchNodes(documentStore.getState().getAllNodes(), text);
    setResults(list);
    setPosition(0);
    if (list.length > 0) goToResult(list[0]);
  };

  const step = (by: 1 | -1) => {
    const n = results.length;
    if (n === 0) return;
    const next = (position + by + n) % n;
    setPosition(next);
    goToResult(results[next]);
  };
  const nextResult = () => step(1);
  const previousResult = () => step(-1);

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Escape') { e.preventDefault(); viewStore.getState().toggleSearch(); return; }
    if (e.key === 'Enter') { e.preventDefault(); if (e.shiftKey) previousResult(); else nextResult(); return; }
    if (e.key === 'ArrowDown') { e.preventDefault(); nextResult(); return; }
    if (e.key === 'ArrowUp') { e.preventDefault(); previousResult(); }
  };

  return (
    <div className="search-overlay">
      <div className="search-box">
        <svg className="search-icon" width={14} height={14} viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth={1.5} aria-hidden="true">
          <circle cx={7} cy={7} r={4} />
          <path d="M10 10l3 3" />
        </svg>
        <input
          ref={input}
          className="search-input"
          placeholder="Search nodes..."
          value={query}
          onChange={(e) => onQuery(e.currentTarget.value)}
          onKeyDown={onKeyDown}
        />
        {results.length > 0 && (
          <>
            <span className="search-count">{`${position + 1}/${results.length}`}</span>
            <button className="search-nav-btn" title="Previous" onClick={previousResult}>{'\u25B2'}</button>
            <button className="search-nav-btn" title="Next" onClick={nextResult}>{'\u25BC'}</button>
          </>
        )}
        {results.length === 0 && query !== '' && (
          <span className="search-count search-none">No results</span>
        )}
      </div>
    </div>
  );
}

export default SearchOverlay;
