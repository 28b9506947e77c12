import { describe, expect, it } from 'vitest';
import { validateScript } from './validate';

describe('validateScript', () => {
  it.each<[string, unknown, string[]]>([
    ['an object instead of a list', { notify: 'x' }, ['Script must be a JSON array']],
    ['an empty list', [], []],
    ['a number as a step', [1], ['script[0]: must be an object']],
    ['null and a text as steps', [null, 'x'], ['script[0]: must be an object', 'script[1]: must be an object']],
    ['a step without a key', [{ x: 1 }], ['script[0]: no recognized action (x)']],
    ['an empty step', [{}], ['script[0]: no recognized action ()']],
    ['a list as a step', [[1]], ['script[0]: no recognized action (0)']],
    ['a then that is an object', [{ if: true, then: {} }], ['script[0].then: must be an array']],
    ['several step keys', [{ set: 'a', notify: 'b' }], []],
    ['false-like blocks', [{ if: true, then: null, else: 0, do: '' }], []],
    ['depth first, blocks in their order, unknown steps examined too', [
      { foo: 1, do: [{ bar: 2 }], body: 'x' },
      { repeat: 2, do: [{ if: 1, then: [3], else: [{ notify: 'ok' }, { baz: 1, qux: 2 }] }] },
    ], [
      'script[0]: no recognized action (foo, do, body)',
      'script[0].do[0]: no recognized action (bar)',
      'script[0].body: must be an array',
      'script[1].do[0].then[0]: must be an object',
      'script[1].do[0].else[1]: no recognized action (baz, qux)',
    ]],
    ['create members are not examined', [{ create: 'child', children: 'x', style: 3 }], []],
  ])('%s', (_, script, expected) => {
    expect(validateScript(script)).toEqual(expected);
  });

  /** A script `depth` blocks deep: each level an `if` whose `then` holds the next, the last one `inner`. */
  const nested = (depth: number, inner: unknown[]): unknown[] => {
    let steps = inner;
    for (let i = 0; i < depth; i++) steps = [{ if: true, then: steps }];
    return steps;
  };

  it.each<[string, unknown[], string[]]>([
    ['5,000 levels, accepted', nested(5000, [{ notify: 'deep' }]), []],
    ['5,000 levels with one fault at the bottom', nested(5000, [{ x: 1 }]),
      [`script${'[0].then'.repeat(5000)}[0]: no recognized action (x)`]],
  ])('answers a deeply nested script without running out of stack: %s', (_, script, expected) => {
    expect(validateScript(script)).toEqual(expected);
  });

  it('answers for a script read from deeply nested JSON text', () => {
    const text = '[{"if":1,"then":'.repeat(5000) + '[7]' + '}]'.repeat(5000);
    expect(validateScript(JSON.parse(text))).toEqual([`script${'[0].then'.repeat(5000)}[0]: must be an object`]);
  });
});
