-- Brings a database made by an earlier release up to the indexes of db/schema.sql: each index is made where it is
-- missing, and nothing is dropped or changed. Safe to run again, and while the program is in use: the indexes are
-- made without locking the tables against writes (each statement runs by itself, outside a transaction).
--
--   psql -v ON_ERROR_STOP=1 -d DATABASE -f db/upgrade.sql      (as the owner of the tables)
--
-- Every index of db/schema.sql on the tables an earlier release made is named here (a test checks it).
create index concurrently if not exists person_s_code_idx on cmn_contractor.person (s_code);
create index concurrently if not exists person_s_code_tid_idx on cmn_contractor.person ((s_code::t_id));
create index concurrently if not exists person_id_integer_idx on cmn_contractor.person ((id::integer));
create index concurrently if not exists oper_i_id_idx on accounts_dep.oper (i_id);
create index concurrently if not exists norm_o_id_idx on accounts_dep.norm (o_id);
create index concurrently if not exists smena_data_smena_idx on accounts_dep.smena (data, smena);
create index concurrently if not exists smena_w_id_smena_data_idx on accounts_dep.smena (w_id, smena, data);
create index concurrently if not exists smena_o_id_idx on accounts_dep.smena (o_id);
create index concurrently if not exists smena_i_id_idx on accounts_dep.smena (i_id);
create index concurrently if not exists h_tabel_month_idx on accounts_dep.h_tabel (year, month, smena);
create index concurrently if not exists h_tabel_w_id_idx on accounts_dep.h_tabel (w_id, smena, month, year);

-- An index whose making was cut off (a lost connection, a cancel) stays behind unfinished and unused, and the
-- statements above pass it by: it is named here, to be dropped by hand and this script run again.
select format('unfinished index %s: drop index %s, then run db/upgrade.sql again', c.relname,
              c.oid::regclass) as "needs attention"
from pg_index i join pg_class c on c.oid = i.indexrelid
where not i.indisvalid
  and i.indrelid in ('accounts_dep.smena'::regclass, 'accounts_dep.h_tabel'::regclass, 'accounts_dep.oper'::regclass,
                     'accounts_dep.norm'::regclass, 'cmn_contractor.person'::regclass);
