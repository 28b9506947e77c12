// The four built-in showcase documents, by key. Each is built anew when it is asked for, so what opens
// one never changes the next, and the start of the page builds none. Every node has a fixed readable id;
// only nodes that a script creates later get random ones.
import type { MindMapNode, NodeAction, NodeStyle, Relationship } from './records';
import { defaultNodeStyle, newId } from './tree';

/** A showcase as `loadShowcase` opens it. */
export interface ShowcaseDocument {
  projectName: string;
  root: MindMapNode;
  relationships: Relationship[];
  boundaries: [];
  manualPositions: Record<string, never>;
  anchorOverrides: Record<string, never>;
}

export type ShowcaseKey = 'simple' | 'automation' | 'sorting' | 'scripting';

export interface ShowcaseNodeOptions {
  id?: string;
  type?: string;
  imageUrl?: string;
  size?: { width: number; height: number } | null;
  children?: MindMapNode[];
  notes?: string;
  markers?: string[];
  formulas?: Record<string, string>;
  vars?: Record<string, unknown>;
  actions?: NodeAction[];
  progress?: number;
  progressLabel?: boolean;
  style?: Partial<NodeStyle>;
}

/**
 * A showcase node: the id given (or a random one), the style given merged over the default style,
 * and `progress` and `progressLabel` always present, just before `style`.
 */
export function showcaseNode(text: string, options: ShowcaseNodeOptions = {}): MindMapNode {
  return {
    id: options.id ?? newId(),
    text,
    type: options.type ?? 'text',
    imageUrl: options.imageUrl ?? '',
    size: options.size ?? null,
    children: options.children ?? [],
    collapsed: false,
    notes: options.notes ?? '',
    markers: options.markers ?? [],
    formulas: options.formulas ?? {},
    vars: options.vars ?? {},
    actions: options.actions ?? [],
    progress: options.progress,
    progressLabel: options.progressLabel,
    style: { ...defaultNodeStyle(), ...(options.style ?? {}) } as NodeStyle,
  };
}

// Build settings: the maker's web site, and the service endpoint whose random number the
// Automation Showcase fetches.
const websiteUrl: string = import.meta.env.TW_WEBSITE_URL ?? '';
const serviceEndpoint: string = import.meta.env.TW_SERVICE_ENDPOINT ?? '';

const logoSvg =
  '<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512">' +
  '<rect width="512" height="512" rx="96" fill="#0a0a0a"/>' +
  '<g fill="none" stroke="#ffffff" stroke-linecap="round" stroke-width="10">' +
  // two curved branches from the inner circle to each corner dot
  '<path d="M236 226 C200 200 170 150 128 128"/><path d="M226 236 C200 200 150 170 128 128"/>' +
  '<path d="M276 226 C312 200 342 150 384 128"/><path d="M286 236 C312 200 362 170 384 128"/>' +
  '<path d="M236 286 C200 312 170 362 128 384"/><path d="M226 276 C200 312 150 342 128 384"/>' +
  '<path d="M276 286 C312 312 342 362 384 384"/><path d="M286 276 C312 312 362 342 384 384"/>' +
  '<circle cx="256" cy="256" r="96" stroke-width="16"/>' +
  '</g>' +
  '<g fill="#ffffff"><circle cx="256" cy="256" r="40"/>' +
  '<circle cx="128" cy="128" r="22"/><circle cx="384" cy="128" r="22"/>' +
  '<circle cx="128" cy="384" r="22"/><circle cx="384" cy="384" r="22"/></g></svg>';

/** The application's logo as a data URI, so the Simple Showcase shows it without network access. */
export const showcaseLogo = `data:image/svg+xml,${encodeURIComponent(logoSvg)}`;

const rootStyle: Partial<NodeStyle> = { backgroundColor: '#ffffff', textColor: '#0a0a0a', borderColor: '#ffffff', fontSize: 20 };
const look = (backgroundColor: string, borderColor: string, more: Partial<NodeStyle> = {}): Partial<NodeStyle> =>
  ({ backgroundColor, borderColor, ...more });
const lines = (...parts: string[]) => parts.join('\n');
const rel = (id: string, fromId: string, toId: string, label: string, color: string): Relationship =>
  ({ id, fromId, toId, label, style: { color, dashed: true } });

function document(projectName: string, root: MindMapNode, relationships: Relationship[] = []): ShowcaseDocument {
  return { projectName, root, relationships, boundaries: [], manualPositions: {}, anchorOverrides: {} };
}

function simpleShowcase(): ShowcaseDocument {
  return document('Simple Showcase', showcaseNode('Tarnwick', {
    id: 'root',
    style: rootStyle,
    children: [
      showcaseNode('**Bold**, *italic*, and ~~strikethrough~~ text', { id: 'example-formatting' }),
      showcaseNode(`Visit [Tarnwick](${websiteUrl}) to learn more`, { id: 'example-link' }),
      showcaseNode(lines('## Lists', '- First item', '- Second item', '- Third item'), { id: 'example-lists' }),
      showcaseNode('Tarnwick Logo', { id: 'example-image', type: 'image', imageUrl: showcaseLogo, size: { width: 160, height: 160 } }),
      showcaseNode(lines('Inline `code` and', '> blockquotes work too'), { id: 'example-code' }),
    ],
  }));
}

function automationShowcase(): ShowcaseDocument {
  const rollUp = "=AVG_CHILDREN(SELF, 'progress')";
  const statusBorder = "=IF(SELF.progress >= 100, '#44ff88', IF(SELF.progress >= 50, '#44aaff', '#ffaa22'))";
  const randomValue = `FETCH('${serviceEndpoint}/api/random', 'value')`;
  const task = (id: string, text: string, progress: number, markers: string[] = []) => showcaseNode(text, { id, progress, markers });
  return document('Automation Showcase', showcaseNode('Project Dashboard', {
    id: 'root',
    progress: 0,
    formulas: {
      progress: rollUp,
      'style.borderColor': statusBorder,
      _animation: "=IF(SELF.progress >= 100, PULSE(), '')",
    },
    style: rootStyle,
    children: [
      showcaseNode('Design Phase', {
        id: 'auto-design',
        progress: 0,
        formulas: { progress: rollUp, 'style.borderColor': statusBorder },
        notes: lines('This node auto-calculates its progress from child tasks.', 'Its border color changes based on completion.'),
        style: look('#1a1a2e', '#2a2a4e'),
        children: [
          task('auto-wireframes', 'Wireframes', 100, ['check']),
          task('auto-mockups', 'UI Mockups', 75, ['progress-75']),
          task('auto-review', 'Design Review', 30, ['star']),
        ],
      }),
      showcaseNode('Development', {
        id: 'auto-dev',
        progress: 0,
        formulas: { progress: rollUp, 'style.borderColor': statusBorder, _animation: "=IF(SELF.progress >= 100, GLOW(), '')" },
        notes: lines('Auto-progress from children.', 'Glows when all tasks are complete.'),
        style: look('#1a2e1a', '#2a4e2a'),
        children: [
          task('auto-frontend', 'Frontend', 60, ['progress-50']),
          task('auto-backend', 'Backend API', 40, ['progress-25']),
          task('auto-database', 'Database', 80, ['progress-75']),
        ],
      }),
      showcaseNode('Status Summary', {
        id: 'auto-summary',
        formulas: {
          text: "=CONCAT('### Status\\n', '- Design: ', ROUND({Design Phase}.progress), '%\\n', '- Dev: ', " +
            "ROUND({Development}.progress), '%\\n', '- Overall: ', ROUND({Project Dashboard}.progress), '%')",
        },
        notes: lines('This node builds its text dynamically from other nodes.', 'It updates automatically as progress changes.'),
        style: look('#2e1a2e', '#4e2a4e', { fontSize: 13 }),
      }),
      showcaseNode('Task Counts', {
        id: 'auto-counts',
        formulas: {
          text: "=CONCAT('### Tasks\\n', '\u2713 Done: ', COUNT_IF(SELF, 'progress', '>=', 100), '\\n', " +
            "'\u27f3 In progress: ', COUNT_IF(SELF, 'progress', '>', 0), '\\n', '\u25cb Total: ', CHILD_COUNT(SELF))",
        },
        notes: lines('Uses COUNT_IF to tally tasks by status.', 'Add children with progress to see counts update.'),
        style: look('#1a2e2e', '#2a4e4e', { fontSize: 13 }),
        children: [
          task('auto-tests', 'Write tests', 100, ['check']),
          task('auto-codereview', 'Code review', 50),
          task('auto-docs', 'Documentation', 20),
          task('auto-deploy', 'Deploy', 0),
        ],
      }),
      showcaseNode('Color Formula', {
        id: 'auto-color',
        progress: 65,
        formulas: {
          'style.backgroundColor': "=IF(SELF.progress >= 80, '#1a3a1a', IF(SELF.progress >= 40, '#1a2a3a', '#3a1a1a'))",
          'style.borderColor': "=IF(SELF.progress >= 80, '#44ff88', IF(SELF.progress >= 40, '#44aaff', '#ff4444'))",
        },
        notes: lines('Background and border change based on progress value.', 'Try changing the progress slider to see it update.', '',
          '80%+ = green, 40-79% = blue, <40% = red'),
        style: { shape: 'rounded-rect' },
      }),
      showcaseNode('Animation Demo', {
        id: 'auto-anim',
        progress: 15,
        formulas: { _animation: '=IF(SELF.progress < 30, SHAKE(), IF(SELF.progress < 70, GLOW(), PULSE()))' },
        notes: lines('This node changes animation based on progress:', '- <30%: Shake (warning!)', '- 30-69%: Glow (working on it)',
          '- 70%+: Pulse (almost done!)', '', 'Drag the progress slider to see it change.'),
        style: look('#2a1a2e', '#8855ff', { shape: 'rect' }),
      }),
      showcaseNode('Live API Data', {
        id: 'auto-fetch',
        progress: 0,
        formulas: {
          text: `=CONCAT('### Random Number\\n', ${randomValue}, '\\n\\n*from Tarnwick API*')`,
          progress: `=${randomValue}`,
        },
        notes: lines('This node fetches a random number from the Tarnwick API.',
          'The FETCH function pulls live data and updates the text and progress bar.', '',
          'FETCH(url, jsonPath) \u2014 fetches JSON and extracts a value.', 'Results are cached for 60 seconds.'),
        style: look('#1a2e2a', '#22aa88', { shape: 'rounded-rect' }),
      }),
    ],
  }), [rel('rel-design-dev', 'auto-design', 'auto-dev', 'blocks', '#555555')]);
}

function sortingShowcase(): ShowcaseDocument {
  // [id, text, progress, markers, children]
  type Row = [string, string, number, string[], Row[]?];
  const build = ([id, text, progress, markers, children = []]: Row, style?: Partial<NodeStyle>): MindMapNode =>
    showcaseNode(text, { id, progress, markers, style, children: children.map((row) => build(row)) });
  const branch = (row: Row, background: string, border: string) => build(row, look(background, border));

  return document('Sorting Showcase', showcaseNode('Startup Launch Plan', {
    id: 'root',
    style: rootStyle,
    children: [
      branch(['sc-marketing', 'Marketing', 45, ['priority-1'], [
        ['sc-social', 'Social Media', 60, ['progress-50'], [
          ['sc-instagram', 'Instagram', 80, ['progress-75']],
          ['sc-linkedin', 'LinkedIn', 35, ['priority-2']],
          ['sc-tiktok', 'TikTok', 5, ['question']],
        ]],
        ['sc-content', 'Content Marketing', 40, ['priority-2'], [
          ['sc-blog', 'Blog Posts', 100, ['check']],
          ['sc-casestudies', 'Case Studies', 25, ['progress-25']],
          ['sc-videos', 'Video Tutorials', 10, ['star']],
          ['sc-newsletter', 'Newsletter', 55, []],
        ]],
        ['sc-event', 'Launch Event', 20, ['flag']],
        ['sc-seo', 'SEO', 70, ['progress-75']],
        ['sc-email', 'Email Campaign', 0, ['progress-0']],
        ['sc-brand', 'Brand Design', 100, ['check']],
      ]], '#2e1a1a', '#ff4444'),
      branch(['sc-product', 'Product', 55, ['priority-1'], [
        ['sc-core', 'Core Features', 65, ['priority-1'], [
          ['sc-auth', 'Authentication', 100, ['check']],
          ['sc-dashboard', 'Dashboard', 75, ['progress-75']],
          ['sc-search', 'Search', 45, ['progress-50']],
          ['sc-notifications', 'Notifications', 15, ['cross']],
          ['sc-export', 'Export', 0, []],
        ]],
        ['sc-qa', 'QA & Testing', 30, ['priority-2'], [
          ['sc-unittests', 'Unit Tests', 85, ['progress-75']],
          ['sc-integration', 'Integration Tests', 20, ['progress-25']],
          ['sc-beta', 'Beta Program', 0, ['info']],
        ]],
        ['sc-perf', 'Performance', 50, ['progress-50'], [
          ['sc-caching', 'Caching', 90, ['heart']],
          ['sc-loadtest', 'Load Testing', 10, []],
        ]],
        ['sc-mobile', 'Mobile App', 5, ['priority-3', 'flag']],
        ['sc-docs', 'Documentation', 60, ['info']],
      ]], '#1a2e1a', '#44ff88'),
      branch(['sc-ops', 'Operations', 50, ['priority-2'], [
        ['sc-hiring', 'Hiring', 35, ['priority-1'], [
          ['sc-engineers', 'Engineers', 65, ['progress-75']],
          ['sc-designers', 'Designers', 30, ['progress-25']],
          ['sc-supportstaff', 'Support Staff', 0, ['question']],
        ]],
        ['sc-infra', 'Infrastructure', 80, ['star']],
        ['sc-legal', 'Legal & Compliance', 95, ['check']],
        ['sc-budget', 'Budget', 25, ['priority-3']],
      ]], '#1a1a2e', '#4488ff'),
      branch(['sc-sales', 'Sales', 30, ['priority-3'], [
        ['sc-pricing', 'Pricing Strategy', 100, ['star', 'check']],
        ['sc-leads', 'Lead Generation', 15, ['priority-1']],
        ['sc-partners', 'Partnerships', 40, ['heart']],
      ]], '#2e2e1a', '#ffcc00'),
      branch(['sc-custsuccess', 'Customer Success', 40, [], [
        ['sc-onboarding', 'Onboarding', 70, ['flag']],
        ['sc-support', 'Support Desk', 45, ['progress-50']],
        ['sc-feedback', 'Feedback Loop', 10, []],
      ]], '#2e1a2e', '#aa44ff'),
      branch(['sc-research', 'Research', 70, ['star'], [
        ['sc-market', 'Market Analysis', 100, ['check']],
        ['sc-interviews', 'User Interviews', 40, ['question']],
      ]], '#1a2e2e', '#22ccaa'),
    ],
  }), [
    rel('rel-sc-1', 'sc-core', 'sc-qa', 'blocks', '#555555'),
    rel('rel-sc-2', 'sc-research', 'sc-marketing', 'informs', '#22ccaa'),
    rel('rel-sc-3', 'sc-pricing', 'sc-event', 'needed for', '#ffcc00'),
  ]);
}

const onClick = (id: string, name: string, script: Record<string, unknown>[]): NodeAction[] =>
  [{ id, name, enabled: true, trigger: { type: 'onClick' }, script }];
const white = (backgroundColor: string, borderColor: string, more: Partial<NodeStyle> = {}): Partial<NodeStyle> =>
  ({ backgroundColor, borderColor, textColor: '#fff', ...more });
const alreadyGenerated = () => ({ notify: 'Already generated! Click Reset All to clear.' });

// The hero fights the slime; the slime's values are read through its id.
const attackScript = (): Record<string, unknown>[] => {
  const slime = '={#slime}';
  const onSlime = (path: string, value: unknown) => ({ set: path, on: slime, value });
  return [
    { var: 'damage', value: '=SELF.vars.atk + SELF.vars.level * 2' },
    onSlime('vars.hp', '={#slime}.vars.hp - damage'),
    { animate: 'pulse' },
    { animate: 'shake', on: slime },
    { var: 'strike', value: '=CLAMP(ROUND({#slime}.vars.maxHp / 8), 1, 20)' },
    { set: 'vars.hp', value: '=SELF.vars.hp - strike' },
    {
      if: '=SELF.vars.hp <= 0',
      then: [{ set: 'vars.hp', value: '=SELF.vars.maxHp' }, { animate: 'shake' }, { notify: 'Hero fell! Revived at full HP.' }],
    },
    {
      if: '={#slime}.vars.hp <= 0',
      then: [
        { var: 'gained', value: '={#slime}.vars.reward' },
        { increment: 'vars.xp', by: '=gained' },
        { increment: 'vars.kills' },
        {
          if: '=SELF.vars.xp >= SELF.vars.xpNeeded',
          // The level rises first, so the next threshold and the notice name the new level.
          then: [
            { increment: 'vars.level' },
            { set: 'vars.xp', value: 0 },
            { set: 'vars.xpNeeded', value: '=SELF.vars.level * 25' },
            { increment: 'vars.maxHp', by: 10 },
            { set: 'vars.hp', value: '=SELF.vars.maxHp' },
            { increment: 'vars.atk', by: 3 },
            { animate: 'glow' },
            { create: 'child', text: "=CONCAT('Lv.', SELF.vars.level, ' Skill')", style: { backgroundColor: '#2a1a3a', borderColor: '#aa55ff' } },
            { notify: "=CONCAT('LEVEL UP! Lv.', SELF.vars.level, ' | ATK ', SELF.vars.atk, ' | HP ', SELF.vars.maxHp)" },
          ],
        },
        onSlime('vars.maxHp', '=30 + SELF.vars.kills * 15'),
        onSlime('vars.hp', '={#slime}.vars.maxHp'),
        onSlime('vars.reward', '=10 + SELF.vars.kills * 5'),
        onSlime('progress', 100),
        onSlime('style.borderColor', '#ff4444'),
        // The respawned slime shows its new hit points.
        onSlime('text', "=CONCAT('Slime  HP: ', {#slime}.vars.hp, '/', {#slime}.vars.maxHp)"),
        { notify: "=CONCAT('+', gained, ' XP  (Kill #', SELF.vars.kills, ')')" },
      ],
      else: [
        onSlime('text', "=CONCAT('Slime  HP: ', {#slime}.vars.hp, '/', {#slime}.vars.maxHp)"),
        onSlime('progress', '=CLAMP(ROUND({#slime}.vars.hp / {#slime}.vars.maxHp * 100), 0, 100)'),
        onSlime('style.borderColor', "=IF({#slime}.vars.hp < {#slime}.vars.maxHp / 3, '#ff2222', '#ff4444')"),
      ],
    },
    { set: 'text', value: "=CONCAT('Lv.', SELF.vars.level, ' Hero | ATK ', SELF.vars.atk, ' | XP ', SELF.vars.xp, '/', SELF.vars.xpNeeded)" },
    { set: 'progress', value: '=ROUND(SELF.vars.xp / SELF.vars.xpNeeded * 100)' },
    { set: 'style.borderColor', value: "=IF(SELF.vars.hp < SELF.vars.maxHp / 2, '#ffaa22', '#44ff88')" },
  ];
};

const generatorScript = (): Record<string, unknown>[] => {
  const section = (text: string, as: string, background: string, border: string, markers: string[]) =>
    ({ create: 'child', text, markers, style: { backgroundColor: background, borderColor: border }, as });
  return [{
    if: '=SELF.vars.generated',
    then: [alreadyGenerated()],
    else: [
      { set: 'vars.generated', value: true },
      {
        define: 'makeTasks',
        params: ['parent', 'n', 'color'],
        body: [{
          repeat: '=n',
          as: 'i',
          do: [{
            create: 'child',
            on: '=parent',
            text: "=CONCAT('Task ', i + 1)",
            style: { borderColor: '=color', textColor: '#ccc' },
            progress: '=CLAMP(ROUND((n - i) / n * 100), 5, 100)',
          }],
        }],
      },
      section('Planning', 'planning', '#1a2a3a', '#44aaff', ['star']),
      section('Development', 'development', '#1a3a1a', '#44ff88', ['priority-1']),
      section('Testing', 'testing', '#3a1a3a', '#aa44ff', []),
      { call: 'makeTasks', args: ['=planning', 3, '#44aaff'] },
      { call: 'makeTasks', args: ['=development', 4, '#44ff88'] },
      { call: 'makeTasks', args: ['=testing', 3, '#aa44ff'] },
      { set: 'text', value: 'Project Built!' },
      { animate: 'glow' },
      { notify: 'Built 3 sections with 10 tasks using custom functions!' },
    ],
  }];
};

const fibonacciScript = (): Record<string, unknown>[] => {
  const stepped = (...colours: string[]) =>
    `=IF(b < 5, '${colours[0]}', IF(b < 20, '${colours[1]}', IF(b < 50, '${colours[2]}', IF(b < 100, '${colours[3]}', '${colours[4]}'))))`;
  return [{
    if: '=SELF.vars.generated',
    then: [alreadyGenerated()],
    else: [
      { set: 'vars.generated', value: true },
      { var: 'a', value: 0 },
      { var: 'b', value: 1 },
      { var: 'count', value: 0 },
      {
        while: '=b < 250',
        do: [
          {
            create: 'child',
            text: "=CONCAT('F', count, ' = ', b)",
            style: {
              backgroundColor: stepped('#1a2e2e', '#1a2e3a', '#1a1a3a', '#2a1a3a', '#3a1a2e'),
              borderColor: stepped('#22ccaa', '#22aacc', '#4a88ff', '#aa55ff', '#ff55aa'),
              textColor: '#fff',
            },
            progress: '=CLAMP(ROUND(b / 233 * 100), 1, 100)',
          },
          { var: 'next', value: '=a + b' },
          { var: 'a', value: '=b' },
          { var: 'b', value: '=next' },
          { var: 'count', value: '=count + 1' },
        ],
      },
      { set: 'text', value: "=CONCAT('Fibonacci (', count, ' terms)')" },
      { animate: 'glow' },
      { notify: "=CONCAT('Generated ', count, ' Fibonacci numbers with a while loop!')" },
    ],
  }];
};

const trafficLightScript = (): Record<string, unknown>[] => {
  const state = (n: number, text: string, background: string, border: string, toggles: string[], animation: string) => ({
    if: `=SELF.vars.state == ${n}`,
    then: [
      { set: 'text', value: text },
      { set: 'style.backgroundColor', value: background },
      { set: 'style.borderColor', value: border },
      ...toggles.map((key) => ({ toggle: key })),
      { animate: animation },
    ],
  });
  return [
    { set: 'vars.state', value: '=MOD(SELF.vars.state + 1, 3)' },
    state(0, 'STOP', '#3a1a1a', '#ff2222', ['check', 'cross'], 'shake'),
    state(1, 'CAUTION', '#3a3a1a', '#ffcc22', ['cross'], 'pulse'),
    state(2, 'GO', '#1a3a1a', '#44ff88', ['check'], 'glow'),
  ];
};

const histogramScript = (): Record<string, unknown>[] => {
  const stepped = (...colours: string[]) =>
    `=IF(val > 75, '${colours[0]}', IF(val > 50, '${colours[1]}', IF(val > 25, '${colours[2]}', '${colours[3]}')))`;
  return [
    { each: '=CHILDREN(SELF)', do: [{ delete: '=item' }] },
    { increment: 'vars.seed' },
    {
      repeat: 8,
      as: 'i',
      do: [
        { var: 'val', value: '=MOD((SELF.vars.seed * 7 + i * 13 + 3) * 17, 100) + 1' },
        {
          create: 'child',
          text: "=CONCAT(val, '%')",
          progress: '=val',
          style: {
            fontSize: 12,
            backgroundColor: stepped('#1a3a1a', '#1a2a3a', '#3a3a1a', '#3a1a1a'),
            borderColor: stepped('#44ff88', '#44aaff', '#ffcc22', '#ff4444'),
          },
        },
      ],
    },
    { set: 'text', value: "=CONCAT('Histogram #', SELF.vars.seed)" },
    { animate: 'pulse' },
  ];
};

const resetScript = (): Record<string, unknown>[] => {
  const on = (id: string, path: string, value: unknown) => ({ set: path, on: `={#${id}}`, value });
  const clearChildren = (id: string) => ({ each: `=CHILDREN({#${id}})`, do: [{ delete: '=item' }] });
  return [
    { each: '=CHILDREN({#hero})', do: [{ if: "=item.id != 'slime'", then: [{ delete: '=item' }] }] },
    clearChildren('generator'),
    clearChildren('fib'),
    clearChildren('histogram'),
    on('hero', 'vars', { hp: 50, maxHp: 50, atk: 8, level: 1, xp: 0, xpNeeded: 20, kills: 0 }),
    on('hero', 'text', 'Lv.1 Hero | ATK 8 | XP 0/20'),
    on('hero', 'progress', 0),
    on('hero', 'style.borderColor', '#44ff88'),
    on('slime', 'vars', { hp: 30, maxHp: 30, reward: 15 }),
    on('slime', 'text', 'Slime  HP: 30/30'),
    on('slime', 'progress', 100),
    on('slime', 'style.borderColor', '#ff4444'),
    on('generator', 'vars.generated', false),
    on('generator', 'text', 'Generate Project'),
    on('fib', 'vars.generated', false),
    on('fib', 'text', 'Fibonacci'),
    on('light', 'vars.state', 0),
    on('light', 'text', 'STOP'),
    on('light', 'style.backgroundColor', '#3a1a1a'),
    on('light', 'style.borderColor', '#ff2222'),
    on('light', 'markers', ['cross']),
    on('histogram', 'vars.seed', 0),
    on('histogram', 'text', 'Histogram'),
    { animate: 'shake' },
    { notify: 'All demos reset!' },
  ];
};

function scriptingShowcase(): ShowcaseDocument {
  return document('Scripting Showcase', showcaseNode('Action Scripts', {
    id: 'root',
    style: rootStyle,
    children: [
      showcaseNode('Lv.1 Hero | ATK 8 | XP 0/20', {
        id: 'hero',
        progress: 0,
        vars: { hp: 50, maxHp: 50, atk: 8, level: 1, xp: 0, xpNeeded: 20, kills: 0 },
        actions: onClick('act_attack', 'Attack', attackScript()),
        notes: lines('Click to attack the slime. Defeat it to earn XP; enough XP levels the hero up',
          'and adds a skill node. The slime strikes back and grows stronger with every kill.',
          'Features: variables, targeting nodes by id, conditions, creating nodes, animations, notifications'),
        style: white('#1a3a1a', '#44ff88'),
        children: [
          showcaseNode('Slime  HP: 30/30', {
            id: 'slime',
            progress: 100,
            vars: { hp: 30, maxHp: 30, reward: 15 },
            notes: lines('The hero\'s opponent. Its hit points, progress bar and border follow the fight.',
              'Features: values changed by another node\'s script'),
            style: look('#3a1a1a', '#ff4444', { shape: 'diamond' }),
          }),
        ],
      }),
      showcaseNode('Generate Project', {
        id: 'generator',
        vars: { generated: false },
        actions: onClick('act_gen', 'Generate', generatorScript()),
        notes: lines('Click to build a project plan: three sections with their tasks.',
          'Features: custom functions with parameters, repeat loops, creating nested nodes'),
        style: white('#1a1a3a', '#4a88ff'),
      }),
      showcaseNode('Fibonacci', {
        id: 'fib',
        vars: { generated: false },
        actions: onClick('act_fib', 'Generate', fibonacciScript()),
        notes: lines('Click to generate the Fibonacci numbers below 250 as children.',
          'Features: while loops, variables updated in a loop, computed colours'),
        style: white('#1a2e2e', '#22ccaa'),
      }),
      showcaseNode('STOP', {
        id: 'light',
        markers: ['cross'],
        vars: { state: 0 },
        actions: onClick('act_cycle', 'Next State', trafficLightScript()),
        notes: lines('Click to cycle the traffic light: STOP, CAUTION, GO.',
          'Features: state in variables, MOD, conditions, toggling markers, animations'),
        style: white('#3a1a1a', '#ff2222', { shape: 'diamond' }),
      }),
      showcaseNode('Histogram', {
        id: 'histogram',
        vars: { seed: 0 },
        actions: onClick('act_hist', 'Generate Bars', histogramScript()),
        notes: lines('Click to draw eight new bars; each click gives a different pattern.',
          'Features: deleting nodes, each and repeat loops, computed progress and colours'),
        style: white('#2a1a1a', '#ff6644'),
      }),
      showcaseNode('Reset All', {
        id: 'reset',
        actions: onClick('act_reset', 'Reset Everything', resetScript()),
        notes: lines('Click to return every demo to its starting state.',
          'Features: targeting other nodes by id, each loops, deleting nodes, restoring variables'),
        style: white('#333', '#666'),
      }),
    ],
  }));
}

const builders: Readonly<Record<ShowcaseKey, () => ShowcaseDocument>> = {
  simple: simpleShowcase,
  automation: automationShowcase,
  sorting: sortingShowcase,
  scripting: scriptingShowcase,
};

/** Whether a text is the key of a showcase. */
export function isShowcaseKey(key: string): key is ShowcaseKey {
  return Object.prototype.hasOwnProperty.call(builders, key);
}

/** A new copy of the showcase document of a key. */
export function showcaseDocument(key: ShowcaseKey): ShowcaseDocument {
  return builders[key]();
}
