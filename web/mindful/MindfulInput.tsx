// The thought box of Mindful mode: Enter, the send button, a typed sentence end and dictation place
// the written sentences on the map. Dictation ends with the panel and with the open project, and no
// result arriving after that is placed.
import { useEffect, useRef, useState, type ChangeEvent, type KeyboardEvent } from 'react';
import { viewStore } from '../canvas/viewStore';
import { documentStore } from '../document/store';
import { MicrophoneIcon, SendArrowIcon } from './icons';
import { placeThought, submitThoughts, typedSentences } from './placement';
import { mindfulSessionStore } from './sessionStore';

interface RecognitionResultList {
  length: number;
  [index: number]: { isFinal: boolean; 0: { transcript: string } };
}
interface RecognitionEvent { resultIndex: number; results: RecognitionResultList }
interface Recognition {
  continuous: boolean;
  interimResults: boolean;
  lang: string;
  onresult: ((event: RecognitionEvent) => void) | null;
  onerror: (() => void) | null;
  onend: (() => void) | null;
  start(): void;
  stop(): void;
}
type RecognitionConstructor = new () => Recognition;

/** The browser's speech recognition under its standard or prefixed name, if it has one. */
export function speechRecognition(): RecognitionConstructor | null {
  if (typeof window === 'undefined') return null;
  const w = window as unknown as { SpeechRecognition?: RecognitionConstructor; webkitSpeechRecognition?: RecognitionConstructor };
  return w.SpeechRecognition ?? w.webkitSpeechRecognition ?? null;
}

async function placeInOrder(sentences: string[]) {
  for (const sentence of sentences) await placeThought(sentence);
}

export function MindfulInput() {
  const [text, setText] = useState('');
  const [listening, setListening] = useState(false);
  const recognition = useRef<Recognition | null>(null);
  const Recognition = speechRecognition();

  useEffect(() => {
    if (!mindfulSessionStore.getState().activeSession) mindfulSessionStore.getState().createSession(viewStore.getState().appMode);
  }, []);

  const stopListening = () => {
    const r = recognition.current;
    recognition.current = null;
    setListening(false);
    if (!r) return;
    r.onresult = null;
    r.onerror = null;
    r.onend = null;
    try {
      r.stop();
    } catch {
      // Already ended.
    }
  };

  // Dictation belongs to this panel and this project.
  useEffect(() => {
    const unsubscribe = documentStore.subscribe((s, prev) => {
      if (s.projectGeneration !== prev.projectGeneration) stopListening();
    });
    return () => {
      unsubscribe();
      stopListening();
    };
  }, []);

  const startListening = () => {
    if (!Recognition) return;
    const r = new Recognition();
    r.continuous = true;
    r.interimResults = false;
    r.lang = 'en-US';
    r.onresult = (event) => {
      if (recognition.current !== r) return;
      for (let i = event.resultIndex; i < event.results.length; i++) {
        const result = event.results[i];
        if (!result.isFinal) continue;
        const transcript = result[0].transcript.trim();
        if (transcript) void submitThoughts(transcript);
      }
    };
    const ended = () => {
      if (recognition.current !== r) return;
      recognition.current = null;
      setListening(false);
    };
    r.onerror = ended;
    r.onend = ended;
    recognition.current = r;
    setListening(true);
    try {
      r.start();
    } catch {
      ended();
    }
  };

  const send = () => {
    const trimmed = text.trim();
    if (trimmed === '') return;
    void submitThoughts(trimmed);
    setText('');
  };

  const onChange = (e: ChangeEvent<HTMLTextAreaElement>) => {
    const value = e.target.value;
    const typed = typedSentences(value);
    if (!typed) {
      setText(value);
      return;
    }
    setText(typed.rest);
    void placeInOrder(typed.sentences);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      send();
    }
  };

  return (
    <div className="mindful-input">
      <div className="mindful-input-row">
        <textarea
          className="mindful-textarea"
          rows={2}
          value={text}
          disabled={listening}
          placeholder={listening ? 'Listening...' : 'Write freely \u2014 your thoughts will organize themselves...'}
          onChange={onChange}
          onKeyDown={onKeyDown}
        />
        <div className="mindful-input-actions">
          {Recognition && (
            <button
              className={listening ? 'mindful-voice-btn listening' : 'mindful-voice-btn'}
              title={listening ? 'Stop listening' : 'Voice input'}
              onClick={listening ? stopListening : startListening}
            >
              <MicrophoneIcon />
            </button>
          )}
          <button className="mindful-send-btn" title="Send (Enter)" disabled={text.trim() === ''} onClick={send}>
            <SendArrowIcon />
          </button>
        </div>
      </div>
    </div>
  );
}
