// The generated binding module's error kinds: a failure's kind as the back
// end gave it, the default for anything else, and the kind of a call that
// cannot run without the desktop shell.
import { describe, expect, it } from 'vitest';
import { errorKind, setDirty } from '../../src/bridge/binding';

describe('errorKind', () => {
  it.each([
    ['a declared kind', Object.assign(new Error('文件已在外部更新。'), { kind: 'stale-revision' }), 'stale-revision'],
    ['an undeclared kind', Object.assign(new Error('x'), { kind: 'no-such-kind' }), 'failed'],
    ['a kind that is not text', Object.assign(new Error('x'), { kind: 3 }), 'failed'],
    ['an error without a kind', new Error('x'), 'failed'],
    ['a thrown text', 'x', 'failed'],
    ['nothing', undefined, 'failed'],
    ['null', null, 'failed'],
  ])('%s', (_, error, kind) => {
    expect(errorKind(error)).toBe(kind);
  });

  it('gives unavailable for a call made without the runtime', async () => {
    const failure = await setDirty(true).then(
      () => null,
      (error: unknown) => error,
    );
    expect(failure).toBeInstanceOf(Error);
    expect(errorKind(failure)).toBe('unavailable');
  });
});
