// What the action editor offers besides the text area: the trigger choices, the six starting scripts and
// the script reference.
import type { ActionTrigger, ActionTriggerType } from '../document/records';
import { scriptLimits } from './interpreter';

export const triggerTypes: { type: ActionTriggerType; label: string }[] = [
  { type: 'onClick', label: 'On Click' },
  { type: 'onInterval', label: 'On Interval' },
  { type: 'onInit', label: 'On Load' },
];

export interface ActionTemplate {
  name: string;
  trigger: ActionTrigger;
  script: Record<string, unknown>[];
}

const onClick: ActionTrigger = { type: 'onClick' };

export const actionTemplates: ActionTemplate[] = [
  {
    name: 'Create child',
    trigger: onClick,
    script: [{ create: 'child', text: 'New Node', style: { backgroundColor: '#4a9eff' } }],
  },
  {
    name: 'Counter',
    trigger: onClick,
    script: [{ increment: 'vars.count' }, { set: 'text', value: '=CONCAT("Count: ", self.vars.count)' }],
  },
  {
    name: 'Spawn with loop',
    trigger: onClick,
    script: [{
      repeat: 3, as: 'i', do: [{
        create: 'child', text: '=CONCAT("Item #", i + 1)',
        style: { backgroundColor: '=IF(i == 0, "#ff4444", IF(i == 1, "#44ff88", "#4a9eff"))' },
      }],
    }],
  },
  {
    name: 'Toggle state',
    trigger: onClick,
    script: [
      { set: 'vars.active', value: '=!self.vars.active' },
      {
        if: '=self.vars.active',
        then: [{ set: 'style.backgroundColor', value: '#44ff88' }, { set: 'text', value: 'ON' }, { animate: 'glow' }],
        else: [{ set: 'style.backgroundColor', value: '#ff4444' }, { set: 'text', value: 'OFF' }],
      },
    ],
  },
  {
    name: 'Cleanup children',
    trigger: onClick,
    script: [
      { each: '=CHILDREN(SELF)', as: 'child', do: [{ delete: '=child' }] },
      { set: 'text', value: 'Cleared!' },
      { animate: 'shake' },
    ],
  },
  {
    name: 'HP damage (game)',
    trigger: onClick,
    script: [
      { increment: 'vars.hp', by: -25 },
      { animate: 'shake' },
      {
        if: '=self.vars.hp <= 0',
        then: [{ set: 'text', value: 'DEAD' }, { set: 'style.backgroundColor', value: '#333333' }, { animate: 'glow' }],
        else: [
          { set: 'text', value: '=CONCAT("HP: ", self.vars.hp)' },
          { set: 'style.borderColor', value: '=IF(self.vars.hp > 50, "#44ff88", "#ff4444")' },
        ],
      },
    ],
  },
];

export interface ReferenceSection {
  title: string;
  note?: string;
  lines: string[];
}

const l = scriptLimits;

export const scriptReference: ReferenceSection[] = [
  {
    title: 'Node Operations',
    lines: [
      '{ "create": "child", "text": "...", "style": {...} }',
      '{ "create": "sibling", "text": "..." }',
      '{ "delete": "self" }',
      '{ "move": "=FIND(\'X\')", "to": "=ROOT" }',
    ],
  },
  {
    title: 'Properties',
    lines: [
      '{ "set": "text", "value": "Hello" }',
      '{ "set": "style.backgroundColor", "value": "#ff0" }',
      '{ "set": "vars.hp", "on": "=target", "value": 100 }',
      '{ "increment": "vars.count", "by": 1 }',
      '{ "toggle": "star" }',
    ],
  },
  {
    title: 'Variables & Functions',
    lines: [
      '{ "var": "x", "value": 10 }',
      '{ "define": "fn", "params": ["a"], "body": [...] }',
      '{ "call": "fn", "args": [42] }',
    ],
  },
  {
    title: 'Flow Control',
    lines: [
      '{ "if": "=cond", "then": [...], "else": [...] }',
      '{ "repeat": 5, "as": "i", "do": [...] }',
      '{ "while": "=cond", "do": [...] }',
      '{ "each": "=CHILDREN(SELF)", "as": "c", "do": [...] }',
    ],
  },
  {
    title: 'Visual & Output',
    lines: [
      '{ "animate": "pulse" }',
      '{ "notify": "=CONCAT(\'Score: \', self.vars.score)" }',
      '{ "log": "=self.vars" }',
    ],
  },
  {
    title: 'Expressions',
    note: 'Strings starting with = are evaluated as formulas.',
    lines: [
      '  "=self.vars.hp - 25"',
      '  "=CONCAT(\'HP: \', self.vars.hp)"',
      '  "=CHILDREN(SELF)"',
      '  "=FIND(\'Enemy\').text"',
    ],
  },
  {
    title: 'Limits',
    note: `${l.maxSteps} steps, ${l.maxTimeMs}ms timeout, ${l.maxLoopIterations} loop iterations, `
      + `${l.maxNodesCreated} node creates, ${l.maxCallDepth} call depth`,
    lines: [],
  },
];
