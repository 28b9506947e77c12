// The reflective question under the thought box: one question about the newest thought placed since
// the panel mounted, another on Continue, a closing prompt on Stop, hidden on Done.
import { useEffect, useRef, useState } from 'react';
import { useStore } from 'zustand';
import { viewStore } from '../canvas/viewStore';
import { uncategorized } from './lexicon';
import { closingPrompt, generateQuestion, questionDetail, resetQuestionMemory } from './questions';
import { mindfulSessionStore } from './sessionStore';

interface CurrentQuestion { question: string; archetype: string; detail: string; topic: string }

export function QuestionPanel() {
  const session = useStore(mindfulSessionStore, (s) => s.activeSession);
  const appMode = useStore(viewStore, (s) => s.appMode);
  const [current, setCurrent] = useState<CurrentQuestion | null>(null);
  const [closing, setClosing] = useState(false);
  const seen = useRef(0);
  const sessionId = session?.id ?? null;
  const nodes = session?.nodes;

  // A session starts afresh: what it held before the panel mounted gets no question.
  useEffect(() => {
    seen.current = mindfulSessionStore.getState().activeSession?.nodes.length ?? 0;
    setCurrent(null);
    setClosing(false);
    if (sessionId) resetQuestionMemory(sessionId);
  }, [sessionId]);

  useEffect(() => {
    if (!sessionId || !nodes || appMode !== 'mindful' || nodes.length <= seen.current) return;
    seen.current = nodes.length;
    setClosing(false);
    const newest = nodes[nodes.length - 1];
    if (!newest.placed || newest.topic === uncategorized) {
      setCurrent(null);
      return;
    }
    const detail = questionDetail(newest.sentence);
    setCurrent({ ...generateQuestion(newest.topic, detail, sessionId), topic: newest.topic });
  }, [nodes, appMode, sessionId]);

  if (appMode !== 'mindful' || !current || !sessionId) return null;

  const next = () => setCurrent({ ...generateQuestion(current.topic, current.detail, sessionId), topic: current.topic });
  const stop = () => {
    setClosing(true);
    setCurrent({ question: closingPrompt(current.topic), topic: current.topic, archetype: 'closing', detail: current.detail });
  };
  const done = () => {
    setCurrent(null);
    setClosing(false);
  };

  return (
    <div className="question-panel">
      <span className="question-archetype-tag">{closing ? 'Closing' : current.archetype}</span>
      <p className="question-text">{current.question}</p>
      <div className="question-actions">
        {closing ? (
          <button className="question-btn dismiss" onClick={done}>Done</button>
        ) : (
          <>
            <button className="question-btn continue" onClick={next}>Continue</button>
            <button className="question-btn stop" onClick={stop}>Stop</button>
          </>
        )}
      </div>
    </div>
  );
}
