// The context menu's correction block for a thought under a topic branch: "Correct Emotion" and,
// when there are other topics, "Correct Topic", each with its submenu. Draws nothing elsewhere.
import { useState } from 'react';
import type { MindMapNode } from '../document/records';
import { documentStore } from '../document/store';
import { findNode } from '../document/tree';
import { correctionTargets, currentEmotion, emotionOptions, suggestEmotionWords, suggestTopicWords } from './corrections';

export function CorrectionEntries(props: { root: MindMapNode; nodeId: string; close: () => void }) {
  const [correctionSubmenu, setCorrectionSubmenu] = useState<'emotion' | 'topic' | null>(null);
  const node = findNode(props.root, props.nodeId);
  const targets = node ? correctionTargets(props.root, props.nodeId) : null;
  if (!node || !targets) return null;
  const emotion = currentEmotion(node);

  const correctEmotion = (key: string) => {
    documentStore.getState().updateNodeEmotion(node.id, key);
    suggestEmotionWords(node.text, key);
    props.close();
  };
  const correctTopic = (topic: string) => {
    documentStore.getState().moveNodeToTopic(node.id, topic);
    suggestTopicWords(node.text, topic);
    props.close();
  };

  return (
    <>
      <div className="context-menu-divider" />
      <div
        className="context-menu-item has-submenu"
        onMouseEnter={() => setCorrectionSubmenu('emotion')}
        onMouseLeave={() => setCorrectionSubmenu(null)}
      >
        <span className="context-menu-item-icon" style={emotion ? { color: emotion.colour } : undefined}>
          {emotion ? emotion.icon : '\u25D0'}
        </span>
        <span>Correct Emotion</span>
        <span className="context-menu-item-arrow">{'\u25B8'}</span>
        {correctionSubmenu === 'emotion' && (
          <div className="context-submenu">
            {emotionOptions.map((o) => (
              <button
                key={o.key}
                className={o.key === emotion?.key ? 'context-menu-item active' : 'context-menu-item'}
                onClick={() => correctEmotion(o.key)}
              >
                <span className="context-menu-item-icon" style={{ color: o.colour }}>{o.icon}</span>
                <span>{o.label}</span>
              </button>
            ))}
          </div>
        )}
      </div>
      {targets.topics.length > 0 && (
        <div
          className="context-menu-item has-submenu"
          onMouseEnter={() => setCorrectionSubmenu('topic')}
          onMouseLeave={() => setCorrectionSubmenu(null)}
        >
          <span className="context-menu-item-icon">{'\u21C4'}</span>
          <span>Correct Topic</span>
          <span className="context-menu-item-arrow">{'\u25B8'}</span>
          {correctionSubmenu === 'topic' && (
            <div className="context-submenu">
              {targets.topics.map((topic, i) => (
                <button key={i} className="context-menu-item" onClick={() => correctTopic(topic)}>
                  <span className="context-menu-item-icon" />
                  <span>{topic}</span>
                </button>
              ))}
            </div>
          )}
        </div>
      )}
    </>
  );
}
