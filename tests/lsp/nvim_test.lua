-- Neovim's own language server client against wavelark --lsp, set up by
-- the configuration docs/editors.md gives (its lua block under "Neovim", run
-- as it stands, with the program's folder first on the PATH): a channel
-- file with an error is opened, the diagnostic must appear at the error's
-- line and column with the program's message, and K on a note must show its
-- name, octave, period and start. Run headless:
--   WAVELARK_PROGRAM=build/default/wavelark nvim --headless --clean -u NONE -c 'luafile tests/lsp/nvim_test.lua'
-- Ends Neovim with status 0 when every check holds, 1 otherwise.

local function finish(failure)
  if failure then
    io.stderr:write('nvim_test: ' .. failure .. '\n')
    vim.cmd('cquit 1')
  else
    io.stdout:write('nvim_test: the diagnostic and the hover came as expected\n')
    vim.cmd('qall!')
  end
end

-- The sources: two folders up from this file.
local root = vim.fn.fnamemodify(debug.getinfo(1, 'S').source:sub(2), ':p:h:h:h')

-- The lua block of the Neovim section of docs/editors.md.
local function documentedconfiguration()
  local lines = vim.fn.readfile(root .. '/docs/editors.md')
  local section, block = false, nil
  for _, line in ipairs(lines) do
    if line:match('^## ') then
      section = line == '## Neovim'
    elseif section and block == nil and line == '```lua' then
      block = {}
    elseif block and line == '```' then
      return table.concat(block, '\n')
    elseif block then
      table.insert(block, line)
    end
  end
  error('docs/editors.md has no lua block under "## Neovim"')
end

local function run()
  local program = assert(os.getenv('WAVELARK_PROGRAM'), 'WAVELARK_PROGRAM is not set')
  vim.env.PATH = vim.fn.fnamemodify(program, ':p:h') .. ':' .. vim.env.PATH
  vim.opt.runtimepath:prepend(root .. '/editors/vim')
  vim.cmd('filetype off')
  vim.cmd('filetype plugin on')
  assert(loadstring(documentedconfiguration(), 'docs/editors.md'))()

  local dir = vim.fn.tempname()
  vim.fn.mkdir(dir, 'p')
  vim.fn.writefile({ '1 1' }, dir .. '/channels.txt')
  vim.fn.writefile({ '; a tune with a mistake', 'l100 o4 a4 x r1' }, dir .. '/channel0.wlk')

  vim.cmd('edit ' .. vim.fn.fnameescape(dir .. '/channel0.wlk'))
  assert(vim.bo.filetype == 'wavelark', 'the filetype is "' .. vim.bo.filetype .. '"')
  local attached = vim.wait(10000, function()
    return next(vim.lsp.buf_get_clients(0)) ~= nil
  end, 20)
  assert(attached, 'no language server client is attached within 10 s')

  -- The diagnostic.
  local arrived = vim.wait(10000, function()
    return #vim.diagnostic.get(0) > 0
  end, 20)
  assert(arrived, 'no diagnostic within 10 s')
  local diagnostics = vim.diagnostic.get(0)
  assert(#diagnostics == 1, 'one diagnostic expected, got ' .. #diagnostics)
  local d = diagnostics[1]
  assert(d.lnum == 1 and d.col == 11 and d.end_col == 12,
    string.format('the diagnostic at line %d, columns %d to %d; expected line 1, 11 to 12',
      d.lnum, d.col, d.end_col))
  assert(d.severity == vim.diagnostic.severity.ERROR, 'the diagnostic is no error')
  assert(d.message == "invalid syntax: 'x'", 'the message reads: ' .. d.message)

  -- The hover, as the user calls it: K on the a of "a4".
  vim.api.nvim_win_set_cursor(0, { 2, 8 })
  vim.cmd('normal K')
  local shown
  vim.wait(10000, function()
    for _, win in ipairs(vim.api.nvim_list_wins()) do
      if vim.api.nvim_win_get_config(win).relative ~= '' then
        shown = table.concat(vim.api.nvim_buf_get_lines(vim.api.nvim_win_get_buf(win), 0, -1, false), '\n')
        return true
      end
    end
    return false
  end, 20)
  assert(shown, 'no hover window within 10 s')
  for _, want in ipairs({ 'note a', 'octave 4', 'period 100 frames, 441.00 Hz',
                          'length 400 frames (9.070 ms)', 'starts at 0:00.000' }) do
    assert(shown:find(want, 1, true), 'the hover lacks "' .. want .. '": ' .. shown)
  end

  vim.lsp.stop_client(vim.lsp.get_active_clients())
  local stopped = vim.wait(5000, function()
    return #vim.lsp.get_active_clients() == 0
  end, 20)
  assert(stopped, 'the server did not stop')
  vim.fn.delete(dir, 'rf')
end

local ok, failure = pcall(run)
finish(not ok and tostring(failure) or nil)
